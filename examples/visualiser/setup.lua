-- setup.lua: the visualiser's start-up script (project script 2): start the music and keep
-- the 16 smoothed band levels that the bars' scripts read.
levels = levels or {}
for i = 1, 16 do levels[i] = levels[i] or 0 end

-- A band's level, 0..1.
function level(i)
  return levels[i] or 0
end

-- The Scale of bar i: its height is the band's level (a box reaches from -Scale.z to +Scale.z,
-- so the bar's script lifts it by Scale.z to stand on the floor).
function bar(i)
  return {x = 0.2, y = 0.2, z = 0.03 + 1.3 * level(i)}
end

music[1].trackname, music[1].cmd = "showcase.wav", 1
