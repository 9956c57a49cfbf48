// The notice of one overdue item and the user's choice: go on, print, end.
#pragma once

namespace scan {

void ShowNotice();

}  // namespace scan
