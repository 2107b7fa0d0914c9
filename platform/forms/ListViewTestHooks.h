// For tests: a list view's Qt view, joined to its model first (a hidden list's view takes its model only
// when it shows or the control needs it), so what the list holds can be read through Qt's model.
#pragma once

class QTreeView;

namespace forms {
class ListView;
QTreeView* JoinedView(ListView& list);
}  // namespace forms
