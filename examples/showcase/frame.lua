-- frame.lua: the showcase's per-frame script (project script 1). Eases the menu toward its
-- targets, runs the demonstration until the first touch, keeps the music looping, turns its
-- spectrum into g_bass / g_mid for the operator scripts, and sends what add_msg queued.
local now = druxtime
local dt = now - (last_time or now)
last_time = now
if dt < 0 or dt > 0.25 then dt = 0.25 end  -- a reload or a stall must not overshoot

-- Until somebody touches the menu it walks through its rows on its own, one every 2.5 s.
if not user_seen then
  local row = math.floor(now / 2.5) % #MENU.rows
  if row ~= demo_row then
    demo_row = row
    select_row(row)
  end
end

local k = 1 - math.exp(-dt * 8)
scroll = scroll + (scroll_target - scroll) * k
selection = selection + (selection_target - selection) * k
-- Channels 2..4 are steered directly: current set every frame, the target equal to it so
-- the channel holds still between frames.
local values = {nil, scroll, selection, now * 0.1 % 1}
for j = 2, 4 do
  g_time_current[j] = values[j]
  g_time_target[j] = values[j]
  g_time_update_current[j] = 1
  g_time_update_target[j] = 1
end

-- Music: loop the track, turn it up once the load command has been taken.
-- A file that could not be read is not asked for again every frame: only a track that has
-- played is started over.
local m = music[1]
if m.status == 1 and (m.pos_int or 0) > 0 then music_played = true end
if m.cmd == 0 and not volume_set then
  m.cmd, m.volume, volume_set = 3, 0.8, true
elseif volume_set and music_played and m.status == 0 and m.cmd == 0 then
  m.cmd, m.trackname, music_played = 1, "showcase.wav", false
end
local fft = m.fft
local bass, mid = 0, 0
if m.status == 1 and fft then
  bass = math.min(1, ((fft[1] or 0) + (fft[2] or 0)) * 8)
  mid = math.min(1, ((fft[4] or 0) + (fft[5] or 0) + (fft[6] or 0)) * 40)
end
g_bass = g_bass + (bass - g_bass) * (bass > g_bass and 0.6 or 0.15)
g_mid = g_mid + (mid - g_mid) * 0.2

-- A heartbeat every 1000 frames lets a monitor (the soak test) follow the player's progress.
frames_shown = (frames_shown or 0) + 1
if frames_shown % 1000 == 0 then
  queue_message("DEST[0100]SRC[0201]MSG[HEARTBEAT]PARAM[FRAME[" .. frames_shown .. "]]")
end

-- msg_tosolid carries at most 4095 characters: whatever does not fit waits for the next frame.
if #outbox > 0 then
  local parts, size, rest = {}, 0, {}
  for _, text in ipairs(outbox) do
    if size + #text <= 4000 and #rest == 0 then
      parts[#parts + 1] = text
      size = size + #text
    else
      rest[#rest + 1] = text
    end
  end
  msg_tosolid = table.concat(parts)
  outbox = rest
end
