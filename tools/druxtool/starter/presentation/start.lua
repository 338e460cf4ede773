-- start.lua: the starter's start-up script (project script 2). It keeps the menu's choice and
-- answers taps: a release on a row chooses that row. docs/scripting.md lists every name the
-- player and the scripts share.

-- The ring's colour for each row of the menu, as the Material's Diffuse table takes it.
COLOURS = {
  {r = 224, g = 160, b = 64, a = 255},   -- Amber
  {r = 96, g = 224, b = 160, a = 255},   -- Mint
  {r = 240, g = 96, b = 144, a = 255},   -- Rose
  {r = 96, g = 160, b = 255, a = 255},   -- Sky
}
choice = choice or 0

-- Greet the message server, if one listens (druxmsg shows it): msg_tosolid goes out after the
-- first frame's script.
msg_tosolid = "DEST[0100]SRC[0201]MSG[HELLO]PARAM[PROJECT[starter]]"

-- Where the rows are on the touch surface (4096 x 4096 whatever the window's size): the camera
-- never moves, so the menu always covers the same part of it.
MENU = {left = 600, right = 1900, top = 1390, step = 338, rows = #COLOURS}

function add_msg(m)
  if extract_value(m, "MSG") ~= "REQ_TOUCH_ACTION" then return end
  if extract_value(m, "MODE") ~= "TAP" or extract_value(m, "F0") ~= "0" then return end
  local x, y = tonumber(extract_value(m, "F0X")), tonumber(extract_value(m, "F0Y"))
  if x < MENU.left or x > MENU.right or y < MENU.top then return end
  local row = math.floor((y - MENU.top) / MENU.step)
  if row < MENU.rows then
    choice = row
    -- Tell whoever listens on the message server (druxmsg shows it).
    msg_tosolid = "DEST[0100]SRC[0201]MSG[SELECTED]PARAM[ROW[" .. row .. "]]"
  end
end
