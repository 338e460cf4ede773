-- frame.lua: the turntable's per-frame script (project script 1): the music loops at a gentle
-- volume, and its two lowest spectrum bands become g_bass (0..1), quickly up, slowly down.
local m = music[1]
if m.status == 1 and (m.pos_int or 0) > 0 then played = true end
if m.status == 1 and m.cmd == 0 and not volume_set then
  m.volume, m.cmd, volume_set = 0.6, 3, true
elseif played and m.status == 0 and m.cmd == 0 then
  m.trackname, m.cmd, played = "showcase.wav", 1, false
end
local bass = 0
if m.status == 1 then bass = math.min(1, (m.fft[1] + m.fft[2]) * 8) end
g_bass = g_bass + (bass - g_bass) * (bass > g_bass and 0.6 or 0.1)
