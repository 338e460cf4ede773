-- setup.lua: the cluster's start-up script (project script 2): the drive modes, the car's state
-- and the touch bar. cluster/frame.lua drives the car in every frame.
MODES = {
  {name = "ECO", accent = {r = 64, g = 220, b = 140, a = 255}, top = 90, pull = 0.35},
  {name = "COMFORT", accent = {r = 64, g = 150, b = 255, a = 255}, top = 130, pull = 0.6},
  {name = "SPORT", accent = {r = 255, g = 70, b = 50, a = 255}, top = 210, pull = 1.1},
}
mode = mode or 2
speed, rpm, gear = speed or 0, rpm or 800, gear or 1

-- The touch bar's columns on the 4096 x 4096 touch surface (the camera never moves).
BAR = {left = 1088, width = 640, top = 2800, bottom = 3150}

function choose(m)
  mode = m
  msg_tosolid = "DEST[0100]SRC[0201]MSG[MODE]PARAM[NAME[" .. MODES[m].name .. "]]"
end

function add_msg(m)
  if extract_value(m, "MSG") ~= "REQ_TOUCH_ACTION" or extract_value(m, "F0") ~= "0" then return end
  local x, y = tonumber(extract_value(m, "F0X")), tonumber(extract_value(m, "F0Y"))
  if y < BAR.top or y > BAR.bottom or x < BAR.left then return end
  local column = math.floor((x - BAR.left) / BAR.width) + 1
  if MODES[column] then choose(column) end
end

msg_tosolid = "DEST[0100]SRC[0201]MSG[HELLO]PARAM[PROJECT[cluster]]"
