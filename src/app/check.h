// check - druxplay --check: would this project play here? For deployment scripts and health
// checks of unattended players.
//
// The project is loaded as a run loads it, into an offscreen GL context (no window is shown, so a
// check can run beside a playing kiosk, or on a machine with no display), and one frame is
// drawn. The message server is left alone (no connection, nothing sent) and music goes to SDL's
// silent driver. Problems found, each one line:
// - the project file cannot be read or parsed (the reader's reason with its byte offset);
// - a project or operator script does not compile (Lua's message);
// - an embedded file does not decode: PNG images, video, meshes, transform animations, camera
//   paths; a picture that "Load JPEG" reads from the working directory is missing or broken;
// - a music file the start-up scripts load cannot be read or decoded;
// - GL reports an error after the frame.
// Exit status 0 with one "would play" line when there is none, else 1 after the lines and a
// summary. The working directory matters as it does for a run: music and JPEG files are looked
// for there.
#pragma once

namespace drux {

struct KCommandLine;

int RunProjectCheck(const KCommandLine& cmd);

}  // namespace drux
