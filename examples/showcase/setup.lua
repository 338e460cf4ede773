-- setup.lua: the showcase's start-up script (project script 2). It defines what the player
-- calls (add_msg, ResetTimeUpadtedFlags), the time-channel tables, the music table and the
-- touch menu's state. The per-frame script is frame.lua.
--
-- Time channels: 1 the turning objects (runs freely), 2 the menu's scroll position, 3 its
-- selection, 4 the offscreen logo's hue; 2..4 are set from here every frame, so their values
-- are whatever the scripts compute (a channel's value is its track's time in seconds).
CHANNELS = 4
g_time_current, g_time_target, g_time_speed = {}, {}, {}
g_time_update_current, g_time_update_target, g_time_update_speed = {}, {}, {}
for j = 1, CHANNELS do
  g_time_current[j], g_time_target[j], g_time_speed[j] = 0, 0, 1
end
function ResetTimeUpadtedFlags()
  for j = 1, CHANNELS do
    g_time_update_current[j] = 0
    g_time_update_target[j] = 0
    g_time_update_speed[j] = 0
  end
end
ResetTimeUpadtedFlags()

music = {{}, {}, {}, {}}
g_bass, g_mid = 0, 0

-- The menu. Touch positions arrive scaled to 4096 x 4096 whatever the window size; the rows
-- sit at fixed places in that frame because the menu camera never moves.
MENU = {
  rows = {"Orbit", "Sunset", "Neon", "Ocean", "Forest", "Ember", "Ice", "Dusk", "Mono", "Dawn"},
  visible = 6,
  left = 600, right = 1600,   -- x range of the rows
  top = 1080, step = 290,     -- y of the first visible row's top edge, row pitch
}
menu_text = ""
for i, name in ipairs(MENU.rows) do
  menu_text = menu_text .. name .. "|" .. i .. (i < #MENU.rows and "\n" or "")
end
scroll, scroll_target = 0, 0
selection, selection_target = 0, 0
touch = {down = false, drag = false, scroll0 = 0}
user_seen = false  -- the first touch ends the automatic demonstration

-- Messages to the server wait here and leave together in the next frame's msg_tosolid, so a
-- burst of requests in one frame is answered in full.
outbox = {}
stats = {received = 0, pings = 0, taps = 0, drags = 0, ignored = 0}

function queue_message(text)
  outbox[#outbox + 1] = text .. "*"
end

local function clamp(v, lo, hi)
  if v < lo then return lo elseif v > hi then return hi end
  return v
end

function max_scroll()
  return #MENU.rows - MENU.visible
end

function select_row(row)
  selection_target = row
  -- keep the selected row on screen
  if row < scroll_target then scroll_target = row end
  if row > scroll_target + MENU.visible - 1 then scroll_target = row - MENU.visible + 1 end
  queue_message("DEST[0100]SRC[0201]MSG[SELECTED]PARAM[ROW[" .. row .. "]NAME[" .. MENU.rows[row + 1] .. "]]")
end

local function on_touch(m)
  local mode = extract_value(m, "MODE")
  local pressed = extract_value(m, "F0") == "1"
  local x = tonumber(extract_value(m, "F0X")) or -1
  local y = tonumber(extract_value(m, "F0Y")) or -1
  user_seen = true
  if mode == "TAP" then
    stats.taps = stats.taps + 1
    if pressed and not touch.down then
      touch.down, touch.drag, touch.scroll0 = true, false, scroll_target
    elseif not pressed then
      touch.down = false
      if x >= MENU.left and x <= MENU.right and y >= MENU.top then
        local row = math.floor(scroll_target + (y - MENU.top) / MENU.step)
        if row >= 0 and row < #MENU.rows and row < scroll_target + MENU.visible then
          select_row(row)
        end
      end
    end
  elseif mode == "DRAG" then
    stats.drags = stats.drags + 1
    local sy = tonumber(extract_value(m, "SY")) or y
    if not touch.drag then touch.scroll0 = scroll_target end
    touch.drag = pressed
    touch.down = pressed
    -- dragging up shows the rows further down; a release snaps to a whole row
    local s = clamp(touch.scroll0 + (sy - y) / MENU.step, 0, max_scroll())
    scroll_target = pressed and s or math.floor(s + 0.5)
  end
end

function add_msg(m)
  stats.received = stats.received + 1
  local what = extract_value(m, "MSG")
  if what == "REQ_TOUCH_ACTION" then
    on_touch(m)
  elseif what == "PING" then
    stats.pings = stats.pings + 1
    local from = extract_value(m, "SRC") or ""
    local id = extract_value(m, "ID") or ""
    queue_message("DEST[" .. from .. "]SRC[0201]MSG[PONG]PARAM[ID[" .. id .. "]]")
  elseif what == "STATS" then
    local from = extract_value(m, "SRC") or ""
    queue_message(string.format("DEST[%s]SRC[0201]MSG[STATS]PARAM[RECEIVED[%d]PINGS[%d]TAPS[%d]DRAGS[%d]IGNORED[%d]]",
      from, stats.received, stats.pings, stats.taps, stats.drags, stats.ignored))
  else
    stats.ignored = stats.ignored + 1
  end
end
