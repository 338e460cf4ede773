// class_notes - what the class table cannot say about a class: which inputs it takes, in which
// order, what its numbered choices mean and in which units its numbers count.
//
// One table (class_notes.cpp), shown by `druxtool classes NAME` and carried in `--json`. A
// class or parameter without a note has nothing to add beyond its name, type, default and
// maximum.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace drux::tool {

// The inputs of the class ("none", "exactly one object input, then textures"), empty when the
// table has no word on it.
std::string_view ClassInputs(std::string_view className);
// The note of one parameter ("0 off, 1 add, ...", "tenths of a degree (900 = 90 degrees)"),
// empty when there is none. `param` is spelt exactly as the class table spells it.
std::string_view ParamNote(std::string_view className, std::string_view param);

// Every (class, parameter) the table names, with an empty parameter for each class's own entry:
// the tests hold them to the class table, so a misspelt name cannot hide a note.
std::vector<std::pair<std::string_view, std::string_view>> NotedNames();

}  // namespace drux::tool
