-- start-up script read from a file
function add_msg(msg) g_log = msg end
