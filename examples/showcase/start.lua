-- start.lua: the showcase's second start-up script (project script 3): greet the message
-- server, start the music loop and let channel 1 run without end.
queue_message("DEST[0100]SRC[0201]MSG[HELLO]PARAM[PROJECT[showcase]]")
music[1].cmd = 1
music[1].trackname = "showcase.wav"
g_time_target[1] = 1000000
g_time_update_target[1] = 1
