-- frame.lua: the cluster's per-frame script (project script 1). A simulated drive: twelve
-- seconds of pulling away to the mode's top speed and slowing down again; the gear box keeps
-- the engine between 1500 and 5500 rpm. The needles read channels 2 and 3.
local now = druxtime
local dt = now - (last_time or now)
last_time = now
if dt < 0 or dt > 0.25 then dt = 0.25 end

local m = MODES[mode]
local target = (now % 12) < 7 and m.top or 25
speed = speed + (target - speed) * math.min(1, m.pull * dt)

-- Gears: 40 km/h each, the engine speed from the place in the gear.
gear = math.min(6, math.floor(speed / 40) + 1)
local place = (speed - (gear - 1) * 40) / 40
local goal = speed < 2 and 800 or 1500 + place * 4000
rpm = rpm + (goal - rpm) * math.min(1, 8 * dt)

-- A channel whose value the script sets: current and target alike, so it holds still between
-- frames; its time is the value shown (docs/scripting.md, "Time channels").
g_time_current[2], g_time_target[2] = speed / 100, speed / 100
g_time_current[3], g_time_target[3] = rpm / 1000, rpm / 1000
g_time_update_current[2], g_time_update_target[2] = 1, 1
g_time_update_current[3], g_time_update_target[3] = 1, 1
