-- setup.lua: the turntable's start-up script (project script 2): start the music, and keep
-- g_bass, the music's bass for the price tag. The turning itself is the "channels" block of
-- turntable.json: channel 1 loops every 12 seconds.
g_bass = g_bass or 0
music[1].trackname, music[1].cmd = "showcase.wav", 1
