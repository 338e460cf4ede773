-- frame.lua: the visualiser's per-frame script (project script 1): the music loops, and each
-- spectrum band becomes a level that jumps up at once and falls back slowly, as a meter's
-- needle does. Levels are read on a logarithmic scale, as ears hear them: 1/100000 of full
-- scale and below shows nothing, full scale fills the bar.
local m = music[1]
if m.status == 1 and (m.pos_int or 0) > 0 then played = true end
if m.status == 1 and m.cmd == 0 and not volume_set then
  m.volume, m.cmd, volume_set = 0.8, 3, true
elseif played and m.status == 0 and m.cmd == 0 then
  m.trackname, m.cmd, played = "showcase.wav", 1, false
end
for i = 1, 16 do
  local v = 0
  if m.status == 1 then v = math.max(0, math.min(1, (math.log10(m.fft[i] + 1e-7) + 5) / 4)) end
  if v > levels[i] then
    levels[i] = v
  else
    levels[i] = levels[i] * 0.88
  end
end
