// List views: rows and columns kept here, shown by a QTreeView through a table model.
#include "forms/ListView.h"
#include "forms/ListViewTestHooks.h"

#include <commctrl.h>
#include <windows.h>

#include <QAbstractTableModel>
#include <QFocusEvent>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "forms/Internal.h"
#include "forms/WindowTable.h"
#include "rt/Error.h"

namespace forms {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

[[noreturn]] void RaiseOutOfBounds() {
    rt::Raise(errIndexOutOfBounds, "", "Index out of bounds");
}
[[noreturn]] void RaiseNotFound() {
    rt::Raise(errElementNotFound, "", "Element not found");
}
[[noreturn]] void RaiseKeyNotUnique() {
    rt::Raise(errKeyNotUnique, "", "Key is not unique in collection");
}
[[noreturn]] void RaiseDeleted() {
    rt::Raise(errControlDeleted, "", "Control has been deleted");
}

// A stable merge sort that stays within its bounds whatever the comparison answers (a callback may be
// inconsistent); `less` may throw, leaving `v` as it was.
template <class T, class Less>
void MergeSort(std::vector<T>& v, Less less) {
    std::vector<T> buffer(v.size());
    std::vector<T> work = v;
    for (size_t width = 1; width < work.size(); width *= 2) {
        for (size_t lo = 0; lo < work.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, work.size()), hi = std::min(lo + 2 * width, work.size());
            size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi) buffer[out++] = less(work[b], work[a]) ? work[b++] : work[a++];
            while (a < mid) buffer[out++] = work[a++];
            while (b < hi) buffer[out++] = work[b++];
        }
        work.swap(buffer);
    }
    v.swap(work);
}

int16_t ButtonOf(Qt::MouseButtons buttons) {
    return static_cast<int16_t>(((buttons & Qt::LeftButton) ? 1 : 0) | ((buttons & Qt::RightButton) ? 2 : 0) |
                                ((buttons & Qt::MiddleButton) ? 4 : 0));
}

// What a cell's measure reads: its text, fonts, icon size, tick and alignment, and the view's option.
struct CellLook {
    QString text;
    bool ownFont = false;
    QFont font;
    QFont viewFont;
    std::array<qint64, 14> parts{};
    bool operator==(const CellLook&) const = default;
};

size_t qHash(const CellLook& look, size_t seed = 0) {
    return qHashMulti(seed, look.text, look.ownFont ? qHash(look.font) : 0, look.viewFont,
                      qHashRange(look.parts.begin(), look.parts.end()));
}

// The sizes of the looks measured so far (at most kMeasuredLooks of them).
class MeasuredLooks {
  public:
    template <class Measure>
    QSize Of(const CellLook& look, Measure measure) const {
        if (const auto known = mMeasured.constFind(look); known != mMeasured.constEnd()) return *known;
        const QSize size = measure();
        if (mMeasured.size() >= kMeasuredLooks) mMeasured.clear();
        mMeasured.insert(look, size);
        return size;
    }

  private:
    static constexpr qsizetype kMeasuredLooks = 4096;
    mutable QHash<CellLook, QSize> mMeasured;
};

// Qt measures a cell by laying out its text, and a column sized to its contents measures every row, though
// the rows of a column mostly repeat a few texts (versions, results). Cells that look alike measure alike,
// so each look is measured once.
class MeasuringDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QVariant given = index.data(Qt::SizeHintRole);
        if (given.isValid()) return given.toSize();
        const QVariant decoration = index.data(Qt::DecorationRole);
        QSize decorationSize(-1, -1);
        if (decoration.isValid()) {
            if (decoration.userType() != QMetaType::QPixmap)
                return QStyledItemDelegate::sizeHint(option, index);
            decorationSize = decoration.value<QPixmap>().deviceIndependentSize().toSize();
        }
        const QVariant font = index.data(Qt::FontRole);
        const QVariant check = index.data(Qt::CheckStateRole);
        const QVariant alignment = index.data(Qt::TextAlignmentRole);
        const QWidget* widget = option.widget;
        const bool wraps = option.features & QStyleOptionViewItem::WrapText;
        CellLook look;
        look.text = index.data(Qt::DisplayRole).toString();
        look.ownFont = font.isValid();
        if (look.ownFont) look.font = font.value<QFont>();
        look.viewFont = option.font;
        look.parts = {index.column(),
                      decoration.isValid(),
                      decorationSize.width(),
                      decorationSize.height(),
                      check.isValid() ? check.toInt() : -1,
                      alignment.isValid() ? alignment.toInt() : -1,
                      qint64(option.features),
                      qint64(option.state),
                      option.decorationSize.width(),
                      option.decorationSize.height(),
                      qint64(option.decorationPosition),
                      qint64(option.direction),
                      wraps ? option.rect.width() : 0,
                      qint64(reinterpret_cast<quintptr>(widget ? widget->style() : nullptr))};
        return mMeasured.Of(look, [&] { return QStyledItemDelegate::sizeHint(option, index); });
    }

  private:
    MeasuredLooks mMeasured;
};

}  // namespace

// ---- state, model and view ----

class ListModel;
class ListTree;

struct ListViewState {
    ListView* owner = nullptr;
    std::vector<rt::ObjPtr<ColumnHeader>> columns;
    // The columns the model and header know: columns added to a hidden view join them together, when
    // the view is next shown, used through the control or the event loop turns.
    std::vector<rt::ObjPtr<ColumnHeader>> shown;
    bool columnsPending = false;
    std::vector<rt::ObjPtr<ListItem>> rows;
    std::unordered_map<std::string, ListItem*> keys;
    std::unordered_map<int32_t, ListItem*> itemData;
    int32_t nextItemData = 1;
    ListModel* model = nullptr;
    ListTree* tree = nullptr;
    QWidget* treeWidget = nullptr;  // the same, as a widget
    ImageList* smallIcons = nullptr;
    ImageList* headerIcons = nullptr;
    int32_t view = lvwIcon;
    int32_t sortKey = 0;
    int32_t sortOrder = lvwAscending;
    bool sorted = false, checkboxes = false, fullRowSelect = false;
    bool hideSelection = true, sorting = false;

    const std::string& Cell(const ListItem& row, int32_t column) const {
        static const std::string empty;
        if (column == 0) return row.mText;
        const auto i = static_cast<size_t>(column - 1);
        return i < row.mSubItems.size() ? row.mSubItems[i] : empty;
    }
    // The control's own order of two rows: case-insensitive text of the sort column, in the sort order.
    bool Before(const QString& a, const QString& b) const {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return sortOrder == lvwDescending ? c > 0 : c < 0;
    }
    // The list's font in bold, made again only when the list's font changes.
    const QFont& BoldFont() {
        const QFont& font = treeWidget->font();
        if (!bold || bold->first != font) {
            bold.emplace(font, font);
            bold->second.setBold(true);
        }
        return bold->second;
    }
    std::optional<std::pair<QFont, QFont>> bold;  // the list's font and its bold
    void Renumber(size_t from) {
        for (size_t i = from; i < rows.size(); ++i) rows[i]->mPosition = static_cast<int32_t>(i);
    }
    size_t SortedPlace(const ListItem& row) const;
    void Sort();
    void Reposition(ListItem& row);
    void ApplyColumns();
    // The view with its model. A view takes its model when it first shows, or when the control asks it what
    // only it knows (the selection, a column's width): a hidden page's list is filled without Qt's view,
    // header and selection model following each change, and a list never shown never pays for them.
    ListTree* View();
    // What a column sized to its contents takes, as Qt's resizeColumnToContents measures: its rows, and
    // its header section (in bold; measured once per look, a header's texts seldom change).
    int ContentsWidth(int column);
    int HeaderWidth(int column);
    MeasuredLooks headerLooks;
    void ColumnsAdded();
    void ShowColumns();
    static void ShowColumnsOf(ListView& view) { view.mList->ShowColumns(); }
    static void JoinOf(ListView& view) { view.mList->View(); }
    void Detach();
};

class ListModel : public QAbstractTableModel {
  public:
    ListModel(ListViewState* state, QObject* parent) : QAbstractTableModel(parent), s(state) {}
    ListViewState* s;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !s ? 0 : static_cast<int>(s->rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !s ? 0 : static_cast<int>(s->shown.size());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (s && s->checkboxes && index.column() == 0) f |= Qt::ItemIsUserCheckable;
        return f;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!s || !index.isValid() || static_cast<size_t>(index.row()) >= s->rows.size()) return {};
        const ListItem& row = *s->rows[static_cast<size_t>(index.row())];
        const int column = index.column();
        switch (role) {
            case Qt::DisplayRole:
                return Q(s->Cell(row, column));
            case Qt::AccessibleTextRole:
                if (column == 0 && !row.mAccessibleState.empty())
                    return Q(row.mText + " (" + row.mAccessibleState + ")");
                return {};
            case Qt::DecorationRole:
                if (column == 0 && s->smallIcons && !row.mSmallIcon.IsEmpty())
                    if (const QPixmap* p = s->smallIcons->Pixmap(s->smallIcons->Find(row.mSmallIcon)))
                        return *p;
                return {};
            case Qt::CheckStateRole:
                if (column == 0 && s->checkboxes) return row.mChecked ? Qt::Checked : Qt::Unchecked;
                return {};
            case Qt::FontRole:
                if (row.mBold && s->treeWidget) return s->BoldFont();
                return {};
            case Qt::ForegroundRole:
                if (row.mColoured) return ToQColor(row.mForeColor);
                return {};
            case Qt::ToolTipRole:
                // A text cut short to fit its column ("...") shows whole as the cell's tool tip.
                if (auto* view = qobject_cast<QTreeView*>(s->treeWidget))
                    if (view->sizeHintForIndex(index).width() > view->header()->sectionSize(column))
                        return Q(s->Cell(row, column));
                return {};
            case Qt::TextAlignmentRole:
                if (column > 0 && static_cast<size_t>(column) < s->shown.size()) {
                    const int32_t a = s->shown[static_cast<size_t>(column)]->mAlignment;
                    return int((a == lvwColumnRight    ? Qt::AlignRight
                                : a == lvwColumnCenter ? Qt::AlignHCenter
                                                       : Qt::AlignLeft) |
                               Qt::AlignVCenter);
                }
                return int(Qt::AlignLeft | Qt::AlignVCenter);
            default:
                return {};
        }
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (!s || orientation != Qt::Horizontal || section < 0 ||
            static_cast<size_t>(section) >= s->shown.size())
            return {};
        const ColumnHeader& c = *s->shown[static_cast<size_t>(section)];
        if (role == Qt::DisplayRole) return Q(c.mText);
        if (role == Qt::DecorationRole && c.mIcon > 0 && s->headerIcons)
            if (const QPixmap* p = s->headerIcons->Pixmap(c.mIcon - 1)) return *p;
        if (role == Qt::TextAlignmentRole)
            return int((c.mAlignment == lvwColumnRight    ? Qt::AlignRight
                        : c.mAlignment == lvwColumnCenter ? Qt::AlignHCenter
                                                          : Qt::AlignLeft) |
                       Qt::AlignVCenter);
        return {};
    }
    void RowChanged(int row) { emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1))); }
    void Reset(const std::function<void()>& change) {
        beginResetModel();
        change();
        endResetModel();
    }
    void Insert(int row, const std::function<void()>& change) {
        beginInsertRows({}, row, row);
        change();
        endInsertRows();
    }
    void Erase(int row, const std::function<void()>& change) {
        beginRemoveRows({}, row, row);
        change();
        endRemoveRows();
    }
    // Rows put in a new order: selection and current row follow their rows.
    void Reorder(const std::vector<rt::ObjPtr<ListItem>>& order) {
        emit layoutAboutToBeChanged();
        const QModelIndexList from = persistentIndexList();
        std::vector<ListItem*> old;
        for (const QModelIndex& i : from) old.push_back(s->rows[static_cast<size_t>(i.row())].Get());
        s->rows = order;
        s->Renumber(0);
        QModelIndexList to;
        for (qsizetype i = 0; i < from.size(); ++i)
            to << index(old[static_cast<size_t>(i)]->mPosition, from[i].column());
        changePersistentIndexList(from, to);
        emit layoutChanged();
    }
    void Move(int from, int to, const std::function<void()>& change) {
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        change();
        endMoveRows();
    }
    void HeaderChanged() { emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1)); }
};

// The view: the original's mouse and key events around Qt's own handling.
class ListTree : public QTreeView {
  public:
    ListTree(ListView* owner, QWidget* parent) : QTreeView(parent), owner(owner) {}
    ListView* owner;
    QPointer<QAbstractItemModel> unjoined;  // the model until the view takes it
    void Join(ListViewState& s) {
        if (!unjoined) return;
        setModel(unjoined);
        unjoined = nullptr;
        s.ApplyColumns();
    }
    // The rows of a view not on screen (its page hidden) have no place there: Qt's accessible rows say they
    // show wherever they lie within the view.
    QRect visualRect(const QModelIndex& index) const override {
        return isVisible() ? QTreeView::visualRect(index) : QRect();
    }

  protected:
    void showEvent(QShowEvent* event) override {
        if (owner) {
            ListViewState::JoinOf(*owner);
            ListViewState::ShowColumnsOf(*owner);
        }
        QTreeView::showEvent(event);
    }
    void Mouse(const std::function<void(int16_t, int16_t, float, float)>& handler, QMouseEvent* event,
               Qt::MouseButtons buttons) {
        if (!owner || !handler) return;
        const QPoint p = viewport()->mapTo(this, event->position().toPoint());
        const int16_t button = ButtonOf(buttons), shift = ShiftOf(event->modifiers());
        const float x = static_cast<float>(ToTwips(p.x())), y = static_cast<float>(ToTwips(p.y()));
        Dispatch([&] { handler(button, shift, x, y); });
    }
    void mousePressEvent(QMouseEvent* event) override {
        QPointer<ListTree> self(this);
        Mouse(owner ? owner->MouseDown : nullptr, event, event->button());
        if (!self || !owner) return;
        const QModelIndex at = indexAt(event->position().toPoint());
        QTreeView::mousePressEvent(event);
        if (!self || !owner || event->button() != Qt::LeftButton) return;
        if (at.isValid() && !OnTickBox(at, event->position().toPoint())) {
            auto* model = static_cast<ListModel*>(this->model());
            if (model->s && static_cast<size_t>(at.row()) < model->s->rows.size() && owner->ItemClick) {
                rt::ObjPtr<ListItem> item = model->s->rows[static_cast<size_t>(at.row())];
                auto handler = owner->ItemClick;
                Dispatch([&] { handler(item); });
            }
        }
        if (self && owner && owner->Click) Dispatch(owner->Click);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QPointer<ListTree> self(this);
        QTreeView::mouseReleaseEvent(event);
        if (self) Mouse(owner ? owner->MouseUp : nullptr, event, event->button());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        QPointer<ListTree> self(this);
        QTreeView::mouseMoveEvent(event);
        if (self) Mouse(owner ? owner->MouseMove : nullptr, event, event->buttons());
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QPointer<ListTree> self(this);
        QTreeView::mouseDoubleClickEvent(event);
        if (self && owner && owner->DblClick) Dispatch(owner->DblClick);
    }
    // Focus alone picks no row: Qt makes the first row current on focus, which draws it as if selected.
    // Without a current row the arrow keys still start at the first one.
    void focusInEvent(QFocusEvent* event) override {
        const bool hadCurrent = currentIndex().isValid();
        QTreeView::focusInEvent(event);
        if (!hadCurrent && selectionModel() && !selectionModel()->hasSelection())
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    // A focused list without a current row still shows where the focus is: the dotted frame on the first
    // row's place, as the desktop draws it (Qt draws none).
    void paintEvent(QPaintEvent* event) override {
        QTreeView::paintEvent(event);
        if (!hasFocus() || currentIndex().isValid() || !model() || model()->rowCount() == 0) return;
        QRect place = visualRect(model()->index(0, 0));
        if (allColumnsShowFocus())
            place = place.united(visualRect(model()->index(0, model()->columnCount() - 1)));
        if (place.isEmpty()) return;
        DrawFocusFrame(viewport(), place, palette().color(QPalette::Text));
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (owner && owner->KeyDown) {
            int16_t code = KeyCodeOf(event);
            if (code != 0) {
                QPointer<ListTree> self(this);
                auto handler = owner->KeyDown;
                Dispatch([&] { handler(code, ShiftOf(event->modifiers())); });
                if (!self) return;
                if (code == 0) return event->accept();
            }
        }
        QTreeView::keyPressEvent(event);
    }

  private:
    bool OnTickBox(const QModelIndex& at, const QPoint& point) const {
        if (at.column() != 0 || !(model()->flags(at) & Qt::ItemIsUserCheckable)) return false;
        const QRect cell = visualRect(at);
        return point.x() < cell.left() + style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6;
    }
};

bool ListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!s || role != Qt::CheckStateRole || !index.isValid() ||
        static_cast<size_t>(index.row()) >= s->rows.size())
        return false;
    rt::ObjPtr<ListItem> item = s->rows[static_cast<size_t>(index.row())];
    item->mChecked = value.toInt() == Qt::Checked;
    RowChanged(index.row());
    if (s->owner && s->owner->ItemCheck) {
        auto handler = s->owner->ItemCheck;
        Dispatch([&] { handler(item); });
    }
    return true;
}

size_t ListViewState::SortedPlace(const ListItem& row) const {
    const QString text = Q(Cell(row, sortKey));
    size_t lo = 0, hi = rows.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (rows[mid].Get() != &row && Before(text, Q(Cell(*rows[mid], sortKey))))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

void ListViewState::Sort() {
    std::vector<std::pair<QString, ListItem*>> keyed;
    keyed.reserve(rows.size());
    for (auto& row : rows) keyed.emplace_back(Q(Cell(*row, sortKey)), row.Get());
    MergeSort(keyed, [this](const auto& a, const auto& b) { return Before(a.first, b.first); });
    std::vector<rt::ObjPtr<ListItem>> order;
    order.reserve(keyed.size());
    for (auto& k : keyed) order.emplace_back(k.second);
    if (model)
        model->Reorder(order);
    else
        rows = std::move(order), Renumber(0);
}

void ListViewState::Reposition(ListItem& row) {
    if (!sorted) return;
    const auto from = static_cast<size_t>(row.mPosition);
    // The place among the other rows, as if the row were taken out first.
    size_t to = 0;
    {
        const QString text = Q(Cell(row, sortKey));
        size_t lo = 0, hi = rows.size() - 1;
        auto other = [&](size_t i) -> const ListItem& { return *rows[i < from ? i : i + 1]; };
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (Before(text, Q(Cell(other(mid), sortKey))))
                hi = mid;
            else
                lo = mid + 1;
        }
        to = lo;
    }
    if (to == from) return;
    auto move = [&] {
        rt::ObjPtr<ListItem> keep = rows[from];
        rows.erase(rows.begin() + static_cast<ptrdiff_t>(from));
        rows.insert(rows.begin() + static_cast<ptrdiff_t>(to), keep);
        Renumber(std::min(from, to));
    };
    if (model)
        model->Move(static_cast<int>(from), static_cast<int>(to), move);
    else
        move();
}

ListTree* ListViewState::View() {
    if (tree) tree->Join(*this);
    return tree;
}

void ListViewState::ApplyColumns() {
    if (!tree || tree->unjoined || columnsPending) return;
    QHeaderView* header = tree->header();
    // Only the sections whose width changed: each resize asks the header font's widest letter again.
    for (size_t i = 0; i < shown.size(); ++i) {
        const int width = std::max(0, ToPixels(shown[i]->mWidth));
        if (header->sectionSize(static_cast<int>(i)) != width)
            header->resizeSection(static_cast<int>(i), width);
    }
}

// A model reset and the widths of every column: a form's design adds its columns one after another
// to a view not yet shown, which then takes them all at once.
void ListViewState::ColumnsAdded() {
    if (!model) return;
    const bool first = !columnsPending;
    columnsPending = true;
    if (tree->isVisible()) return ShowColumns();
    if (first)
        QMetaObject::invokeMethod(
            tree,
            [view = owner, tree = tree] {
                if (tree->owner == view) ShowColumnsOf(*view);
            },
            Qt::QueuedConnection);
}

void ListViewState::ShowColumns() {
    if (!columnsPending || !model) return;
    columnsPending = false;
    model->Reset([this] { shown = columns; });
    ApplyColumns();
}

int ListViewState::ContentsWidth(int column) {
    return static_cast<QAbstractItemView*>(View())->sizeHintForColumn(column);
}

int ListViewState::HeaderWidth(int column) {
    QHeaderView* header = View()->header();
    if (header->isHidden()) return 0;
    const QVariant decoration = model->headerData(column, Qt::Horizontal, Qt::DecorationRole);
    const QPixmap pixmap = decoration.value<QPixmap>();
    CellLook look;
    look.text = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    look.viewFont = header->font();
    look.parts = {decoration.isValid(),
                  pixmap.isNull(),
                  pixmap.cacheKey(),
                  header->isSortIndicatorShown(),
                  header->isEnabled(),
                  header->isActiveWindow(),
                  header->hasFocus(),
                  header->underMouse(),
                  qint64(header->layoutDirection()),
                  header->maximumSectionSize(),
                  qint64(reinterpret_cast<quintptr>(header->style()))};
    return headerLooks.Of(look, [&] { return QSize(header->sectionSizeHint(column), 0); }).width();
}

void ListViewState::Detach() {
    for (auto& row : rows) row->mOwner = nullptr;
    for (auto& column : columns) column->mOwner = nullptr;
    if (model) model->Reset([this] { model->s = nullptr; });
    if (tree) tree->owner = nullptr;
    model = nullptr;
    tree = nullptr;
    treeWidget = nullptr;
}

// ---- ListView ----

ListView::ListView(Form* form, std::string name, int16_t index)
    : Control(form, ControlKind::ListView, std::move(name), index), mList(std::make_unique<ListViewState>()) {
    mList->owner = this;
}

ListView::~ListView() {
    mList->Detach();
}

ListViewState& ListView::State() {
    Loaded().ShowColumns();
    return *mList;
}

ListViewState& ListView::Loaded() {
    LiveWidget();
    return *mList;
}

QWidget* ListView::CreateWidget(QWidget* parent) {
    mList->Detach();
    mList = std::make_unique<ListViewState>();
    mList->owner = this;
    auto* tree = new ListTree(this, parent);
    auto* model = new ListModel(mList.get(), tree);
    tree->unjoined = model;
    tree->setItemDelegate(new MeasuringDelegate(tree));
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setAllColumnsShowFocus(false);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setIconSize(QSize(16, 16));
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionsClickable(true);
    tree->header()->setSectionsMovable(false);
    tree->header()->setSectionResizeMode(QHeaderView::Interactive);
    tree->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mList->model = model;
    mList->tree = tree;
    mList->treeWidget = tree;
    QObject::connect(tree->header(), &QHeaderView::sectionClicked, tree, [this, tree](int section) {
        if (tree->owner != this || !ColumnClick || section < 0 ||
            static_cast<size_t>(section) >= mList->shown.size())
            return;
        rt::ObjPtr<ColumnHeader> column = mList->shown[static_cast<size_t>(section)];
        auto handler = ColumnClick;
        Dispatch([&] { handler(column); });
    });
    QObject::connect(
        tree->header(), &QHeaderView::sectionResized, tree, [this, tree](int section, int, int size) {
            if (tree->owner == this && section >= 0 && static_cast<size_t>(section) < mList->shown.size())
                if (ToPixels(mList->shown[static_cast<size_t>(section)]->mWidth) != size)
                    mList->shown[static_cast<size_t>(section)]->mWidth = ToTwips(size);
        });
    return tree;
}

QTreeView* JoinedView(ListView& list) {
    return list.Loaded().View();
}

void ListView::WidgetDestroyed() {
    mList->Detach();
}

void ListView::SetView(int32_t value) {
    if (value < lvwIcon || value > lvwReport) rt::Raise(rt::errInvalidPropertyValue);
    State().view = value;
}
void ListView::SetCheckboxes(bool value) {
    ListViewState& s = State();
    s.model->Reset([&] { s.checkboxes = value; });
    s.ApplyColumns();
}
void ListView::SetFullRowSelect(bool value) {
    State().fullRowSelect = value;
    mList->tree->setAllColumnsShowFocus(value);
}
void ListView::SetHideSelection(bool value) {
    State().hideSelection = value;
}
void ListView::SetSmallIcons(ImageList* list) {
    ListViewState& s = State();
    s.smallIcons = list;
    if (list && list->ImageHeight() > 0) s.tree->setIconSize(QSize(list->ImageWidth(), list->ImageHeight()));
    s.tree->viewport()->update();
}
ImageList* ListView::ColumnHeaderIcons() {
    return State().headerIcons;
}
void ListView::SetColumnHeaderIcons(ImageList* list) {
    State().headerIcons = list;
    mList->model->HeaderChanged();
}

void ListView::SetSorted(bool value) {
    ListViewState& s = State();
    s.sorted = value;
    if (value) s.Sort();
}
int32_t ListView::SortKey() {
    return State().sortKey;
}
void ListView::SetSortKey(int32_t value) {
    ListViewState& s = State();
    if (value < 0) rt::Raise(rt::errInvalidPropertyValue);
    s.sortKey = value;
    if (s.sorted) s.Sort();
}
int32_t ListView::SortOrder() {
    return State().sortOrder;
}
void ListView::SetSortOrder(int32_t value) {
    ListViewState& s = State();
    if (value != lvwAscending && value != lvwDescending) rt::Raise(rt::errInvalidPropertyValue);
    s.sortOrder = value;
    if (s.sorted) s.Sort();
}

rt::ObjPtr<ListItem> ListView::SelectedItem() {
    ListViewState& s = State();
    const QModelIndexList selected = s.View()->selectionModel()->selectedRows();
    if (selected.isEmpty()) return {};
    return s.rows[static_cast<size_t>(selected.first().row())];
}

// ---- list-view messages ----

LRESULT ListView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    ListViewState& s = State();
    switch (message) {
        case LVM_FINDITEMA: {
            const auto* info = reinterpret_cast<const LVFINDINFOA*>(lParam);
            if (!info || !(info->flags & LVFI_PARAM)) return -1;
            const auto start = static_cast<int32_t>(wParam);  // -1: from the first row
            const auto found = s.itemData.find(static_cast<int32_t>(info->lParam));
            if (found == s.itemData.end() || found->second->mPosition <= start) return -1;
            return found->second->mPosition;
        }
        case LVM_GETITEMTEXTA: {
            auto* item = reinterpret_cast<LVITEMA*>(lParam);
            if (!item || !item->pszText || item->cchTextMax <= 0) return 0;
            item->pszText[0] = '\0';
            const auto row = static_cast<int32_t>(wParam);
            if (row < 0 || static_cast<size_t>(row) >= s.rows.size() || item->iSubItem < 0) return 0;
            const std::string& text = s.Cell(*s.rows[static_cast<size_t>(row)], item->iSubItem);
            size_t n = std::min(text.size(), static_cast<size_t>(item->cchTextMax) - 1);
            while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
                --n;  // never half a character
            std::memcpy(item->pszText, text.data(), n);
            item->pszText[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case LVM_SORTITEMS: {
            auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
            if (!compare || s.sorting) return FALSE;
            // The rows stay where they are while the callback runs (it finds them by their item data);
            // a callback that raises leaves them in their old order.
            std::vector<rt::ObjPtr<ListItem>> order = s.rows;
            const auto application = static_cast<LPARAM>(wParam);
            s.sorting = true;
            try {
                MergeSort(order, [&](const rt::ObjPtr<ListItem>& a, const rt::ObjPtr<ListItem>& b) {
                    return compare(a->mItemData, b->mItemData, application) < 0;
                });
            } catch (...) {
                s.sorting = false;
                throw;
            }
            s.sorting = false;
            // A callback that changed the rows: the new order no longer fits them.
            if (mList.get() != &s || order.size() != s.rows.size()) return FALSE;
            for (auto& row : order)
                if (row->mOwner != this) return FALSE;
            s.model->Reorder(order);
            return TRUE;
        }
        case LVM_GETCOLUMNWIDTH:
            if (wParam >= s.columns.size()) return 0;
            return s.View()->header()->sectionSize(static_cast<int>(wParam));
        case LVM_SETCOLUMNWIDTH: {
            if (wParam >= s.columns.size()) return FALSE;
            const int column = static_cast<int>(wParam);
            const auto width = static_cast<int16_t>(lParam & 0xFFFF);
            QHeaderView* header = s.View()->header();
            if (width == LVSCW_AUTOSIZE_USEHEADER)
                header->resizeSection(column, std::max(s.ContentsWidth(column), s.HeaderWidth(column)));
            else if (width == LVSCW_AUTOSIZE)
                header->resizeSection(column, std::max(0, s.ContentsWidth(column)));
            else
                header->resizeSection(column, std::max<int>(0, width));
            return TRUE;
        }
        default:
            return 0;
    }
}

int32_t ListView::ColumnSpace() {
    ListViewState& s = State();
    const int scrollBar = s.tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, s.tree);
    return ToTwips(std::max(0, s.tree->width() - 2 * s.tree->frameWidth() - scrollBar));
}

// ---- ColumnHeader ----

ListView& ColumnHeader::Owner() const {
    if (!mOwner) RaiseDeleted();
    return *mOwner;
}
int32_t ColumnHeader::Index() const {
    Owner();
    return mPosition + 1;
}
void ColumnHeader::SetText(const std::string& value) {
    Owner();
    mText = value;
    mOwner->mList->model->HeaderChanged();
}
int32_t ColumnHeader::Width() const {
    Owner();
    return mWidth;
}
void ColumnHeader::SetWidth(int32_t twips) {
    Owner();
    if (twips < 0) rt::Raise(rt::errInvalidPropertyValue);
    mWidth = twips;
    mOwner->mList->ApplyColumns();
}
std::string ColumnHeader::Tag() const {
    Owner();
    return mTag;
}
void ColumnHeader::SetTag(const std::string& value) {
    Owner();
    mTag = value;
}
void ColumnHeader::SetAlignment(int32_t value) {
    Owner();
    if (value < lvwColumnLeft || value > lvwColumnCenter) rt::Raise(rt::errInvalidPropertyValue);
    // The first column is always left-aligned in the original.
    if (mPosition > 0) mAlignment = value;
    mOwner->mList->model->HeaderChanged();
}
int32_t ColumnHeader::Icon() const {
    Owner();
    return mIcon;
}
void ColumnHeader::SetIcon(const rt::Variant& IndexOrKey) {
    ListViewState& s = Owner().State();
    if (IndexOrKey.IsEmpty() || IndexOrKey.IsMissing() ||
        (IndexOrKey.Kind() != rt::vbString && IndexOrKey.AsLong() == 0)) {
        mIcon = 0;
    } else {
        if (!s.headerIcons)
            rt::Raise(errImageListNotInitialised, "", "ImageList must be initialized before it can be used");
        mIcon = s.headerIcons->PositionOf(IndexOrKey) + 1;
    }
    s.model->HeaderChanged();
}
const rt::ClassInfo& ColumnHeader::GetClass() const {
    static const rt::ClassInfo info("IColumnHeader", {});
    return info;
}

// ---- ColumnHeaders ----

rt::ObjPtr<ColumnHeader> ColumnHeaders::Add(const rt::Variant& Index, const std::string& Key,
                                            const std::string& Text, int32_t Width, int32_t Alignment,
                                            const rt::Variant& Icon) {
    ListViewState& s = mOwner.Loaded();  // added columns reach the view together (ShowColumns)
    size_t position = s.columns.size();
    if (!Index.IsMissing() && !Index.IsEmpty()) {
        const int32_t i = Index.AsLong();
        if (i < 1 || static_cast<size_t>(i) > s.columns.size() + 1) RaiseOutOfBounds();
        position = static_cast<size_t>(i) - 1;
    }
    if (!Key.empty())
        for (auto& c : s.columns)
            if (c->mKey == Key) RaiseKeyNotUnique();
    if (Alignment < lvwColumnLeft || Alignment > lvwColumnCenter) rt::Raise(rt::errInvalidPropertyValue);
    auto column = rt::New<ColumnHeader>();
    column->mOwner = &mOwner;
    column->mKey = Key;
    column->mText = Text;
    if (Width >= 0) column->mWidth = Width;
    column->mAlignment = position == 0 ? lvwColumnLeft : Alignment;
    s.columns.insert(s.columns.begin() + static_cast<ptrdiff_t>(position), column);
    for (size_t i = 0; i < s.columns.size(); ++i) s.columns[i]->mPosition = static_cast<int32_t>(i);
    s.ColumnsAdded();
    if (!Icon.IsMissing() && !Icon.IsEmpty()) column->SetIcon(Icon);
    return column;
}

rt::ObjPtr<ColumnHeader> ColumnHeaders::Item(const rt::Variant& IndexOrKey) const {
    ListViewState& s = mOwner.State();
    if (IndexOrKey.Kind() == rt::vbString) {
        const std::string key = IndexOrKey.AsString();
        for (auto& c : s.columns)
            if (c->mKey == key) return c;
        RaiseNotFound();
    }
    const int32_t i = IndexOrKey.AsLong();
    if (i < 1 || static_cast<size_t>(i) > s.columns.size()) RaiseOutOfBounds();
    return s.columns[static_cast<size_t>(i) - 1];
}

int32_t ColumnHeaders::Count() const {
    return static_cast<int32_t>(mOwner.State().columns.size());
}

void ColumnHeaders::Remove(const rt::Variant& IndexOrKey) {
    rt::ObjPtr<ColumnHeader> column = Item(IndexOrKey);
    ListViewState& s = mOwner.State();
    s.model->Reset([&] {
        s.columns.erase(s.columns.begin() + column->mPosition);
        column->mOwner = nullptr;
        for (size_t i = 0; i < s.columns.size(); ++i) s.columns[i]->mPosition = static_cast<int32_t>(i);
        s.shown = s.columns;
    });
    s.ApplyColumns();
}

void ColumnHeaders::Clear() {
    ListViewState& s = mOwner.State();
    s.model->Reset([&] {
        for (auto& c : s.columns) c->mOwner = nullptr;
        s.columns.clear();
        s.shown.clear();
    });
}

std::vector<rt::ObjPtr<ColumnHeader>>::const_iterator ColumnHeaders::begin() const {
    return mOwner.State().columns.begin();
}
std::vector<rt::ObjPtr<ColumnHeader>>::const_iterator ColumnHeaders::end() const {
    return mOwner.State().columns.end();
}

// ---- ListItems ----

rt::ObjPtr<ListItem> ListItems::Add(const rt::Variant& Index, const std::string& Key, const std::string& Text,
                                    const rt::Variant& /*Icon*/, const rt::Variant& SmallIcon) {
    ListViewState& s = mOwner.State();
    size_t position = s.rows.size();
    if (!Index.IsMissing() && !Index.IsEmpty()) {
        const int32_t i = Index.AsLong();
        if (i < 1 || static_cast<size_t>(i) > s.rows.size() + 1) RaiseOutOfBounds();
        position = static_cast<size_t>(i) - 1;
    }
    if (!Key.empty() && s.keys.count(Key)) RaiseKeyNotUnique();
    auto item = rt::New<ListItem>();
    item->mOwner = &mOwner;
    item->mKey = Key;
    item->mText = Text;
    // Icons are checked before the row goes in, so a bad one adds nothing.
    if (!SmallIcon.IsMissing() && !SmallIcon.IsEmpty()) item->SetSmallIcon(SmallIcon);
    if (s.sorted) position = s.SortedPlace(*item);
    item->mItemData = s.nextItemData++;
    s.model->Insert(static_cast<int>(position), [&] {
        s.rows.insert(s.rows.begin() + static_cast<ptrdiff_t>(position), item);
        s.Renumber(position);
    });
    if (!Key.empty()) s.keys.emplace(Key, item.Get());
    s.itemData.emplace(item->mItemData, item.Get());
    return item;
}

rt::ObjPtr<ListItem> ListItems::Item(const rt::Variant& IndexOrKey) const {
    ListViewState& s = mOwner.State();
    if (IndexOrKey.Kind() == rt::vbString) {
        const auto found = s.keys.find(IndexOrKey.AsString());
        if (found == s.keys.end()) RaiseNotFound();
        return found->second;
    }
    const int32_t i = IndexOrKey.AsLong();
    if (i < 1 || static_cast<size_t>(i) > s.rows.size()) RaiseOutOfBounds();
    return s.rows[static_cast<size_t>(i) - 1];
}

void ListItems::Remove(const rt::Variant& IndexOrKey) {
    rt::ObjPtr<ListItem> item = Item(IndexOrKey);
    ListViewState& s = mOwner.State();
    const auto position = static_cast<size_t>(item->mPosition);
    s.model->Erase(static_cast<int>(position), [&] {
        s.rows.erase(s.rows.begin() + static_cast<ptrdiff_t>(position));
        s.Renumber(position);
    });
    if (!item->mKey.empty()) s.keys.erase(item->mKey);
    s.itemData.erase(item->mItemData);
    item->mOwner = nullptr;
}

void ListItems::Clear() {
    ListViewState& s = mOwner.State();
    s.model->Reset([&] {
        for (auto& row : s.rows) row->mOwner = nullptr;
        s.rows.clear();
        s.keys.clear();
        s.itemData.clear();
    });
}

std::vector<rt::ObjPtr<ListItem>>::const_iterator ListItems::begin() const {
    return mOwner.State().rows.begin();
}
std::vector<rt::ObjPtr<ListItem>>::const_iterator ListItems::end() const {
    return mOwner.State().rows.end();
}

// ---- ListItem ----

ListView& ListItem::Owner() const {
    if (!mOwner) RaiseDeleted();
    return *mOwner;
}

void ListItem::Changed() const {
    mOwner->mList->model->RowChanged(mPosition);
}

std::string ListItem::Text() const {
    Owner();
    return mText;
}
void ListItem::SetText(const std::string& value) {
    ListViewState& s = *Owner().mList;
    mText = value;
    Changed();
    if (s.sortKey == 0) s.Reposition(*this);
}
std::string ListItem::Tag() const {
    Owner();
    return mTag;
}
void ListItem::SetTag(const std::string& value) {
    Owner();
    mTag = value;
}
std::string ListItem::SubItems(int32_t index) const {
    ListViewState& s = *Owner().mList;
    if (index < 1 || static_cast<size_t>(index) >= s.columns.size()) rt::Raise(rt::errInvalidPropertyValue);
    return static_cast<size_t>(index) <= mSubItems.size() ? mSubItems[static_cast<size_t>(index) - 1]
                                                          : std::string();
}
void ListItem::SetSubItems(int32_t index, const std::string& value) {
    ListViewState& s = *Owner().mList;
    if (index < 1 || static_cast<size_t>(index) >= s.columns.size()) rt::Raise(rt::errInvalidPropertyValue);
    if (mSubItems.size() < static_cast<size_t>(index)) mSubItems.resize(static_cast<size_t>(index));
    mSubItems[static_cast<size_t>(index) - 1] = value;
    s.model->RowChanged(mPosition);
    if (s.sortKey == index) s.Reposition(*this);
}
rt::Variant ListItem::SmallIcon() const {
    Owner();
    return mSmallIcon;
}
void ListItem::SetSmallIcon(const rt::Variant& IndexOrKey) {
    ListViewState& s = *Owner().mList;
    if (IndexOrKey.IsEmpty() || (IndexOrKey.Kind() != rt::vbString && IndexOrKey.AsLong() == 0)) {
        mSmallIcon = rt::Variant();
    } else {
        if (!s.smallIcons)
            rt::Raise(errImageListNotInitialised, "", "ImageList must be initialized before it can be used");
        s.smallIcons->PositionOf(IndexOrKey);  // 35600 / 35601
        mSmallIcon = IndexOrKey;
    }
    if (mPosition < static_cast<int32_t>(s.rows.size()) &&
        s.rows[static_cast<size_t>(mPosition)].Get() == this)
        Changed();
}
bool ListItem::Checked() const {
    Owner();
    return mChecked;
}
void ListItem::SetChecked(bool value) {
    Owner();
    mChecked = value;
    Changed();
}
bool ListItem::Bold() const {
    Owner();
    return mBold;
}
void ListItem::SetAccessibleState(const std::string& value) {
    Owner();
    mAccessibleState = value;
    Changed();
}
void ListItem::SetBold(bool value) {
    Owner();
    mBold = value;
    Changed();
}
OLE_COLOR ListItem::ForeColor() const {
    Owner();
    return mForeColor;
}
void ListItem::SetForeColor(OLE_COLOR colour) {
    Owner();
    ToQColor(colour);  // 380 for an invalid colour
    mForeColor = colour;
    mColoured = true;
    Changed();
}
const rt::ClassInfo& ListItem::GetClass() const {
    static const rt::ClassInfo info("IListItem", {});
    return info;
}

}  // namespace forms

// Keeps the answer of the window's message handler: list views answer LVM_FINDITEMA (LVFI_PARAM),
// LVM_GETITEMTEXTA and LVM_SORTITEMS; 0 for anything else.
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    QWidget* w = forms::detail::WidgetOf(hWnd);
    if (!w) return 0;
    auto* list = dynamic_cast<forms::ListView*>(forms::ControlOfWidget(w));
    return list ? list->HandleMessage(Msg, wParam, lParam) : 0;
}
