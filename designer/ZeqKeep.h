#pragma once
// The tool windows of the reports under design (band manager, data control
// centre, fast label window) stay open while the designer reads the form
// anew (undo and redo): the report read in place of theirs takes them over
// and they show it.
#include <functional>

namespace kiv {

class TComponent;

// The form keeper of the registration: takes the open tool windows off the
// reports of Root and answers what hands them to the reports of the form
// read (by report name, else by place when the count of reports is the
// same); a window whose report is gone closes.
std::function<void(TComponent*)> ZeqKeepToolWindows(TComponent* root);

} // namespace kiv
