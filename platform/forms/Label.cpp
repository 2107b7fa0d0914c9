// Labels, and the label widget: elided wrapped text, and one-line captions drawn from words shaped once.
#include "forms/Label.h"

#include <QCoreApplication>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

#include "forms/Internal.h"
#include "gdi/LineShape.h"

namespace forms {

std::string WithoutAccessMarks(std::string_view caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        else if (caption[i] == '&')
            continue;
        out += caption[i];
    }
    return out;
}

namespace {

// The text a label shows: "&x" underlines x in the original.
QString LabelText(const std::string& caption, bool mnemonic) {
    return QString::fromStdString(mnemonic ? WithoutAccessMarks(caption) : caption);
}

}  // namespace

Label::Label(Form* form, std::string name, int16_t index)
    : Control(form, ControlKind::Label, std::move(name), index) {}

Control::DesignDefaults Label::Defaults() const {
    return {.tabStop = false, .clickOnRelease = true};
}

QWidget* Label::CreateWidget(QWidget* parent) {
    mDesign = {};
    auto* label = new LabelWidget(parent);
    // A caption is shown as typed: a description holding markup shows its characters.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(AlignmentOf(vbLeftJustify));
    return label;
}

void Label::ShowCaption(const std::string& caption) {
    auto* label = static_cast<LabelWidget*>(Widget());
    label->setText(LabelText(caption, mDesign.useMnemonic));
    label->Refit();
}

void Label::SetCaption(const std::string& value) {
    Control::SetCaption(value);
    if (Change) Dispatch(Change);
}

void Label::TextChanged() {
    if (mDesign.autoSize) SetAutoSize(true);
}

std::string Label::ToolTipText() {
    auto* label = static_cast<LabelWidget*>(LiveWidget());
    return label ? label->ownToolTip.toStdString() : std::string();
}

void Label::SetToolTipText(const std::string& value) {
    if (auto* label = static_cast<LabelWidget*>(LiveWidget())) {
        label->ownToolTip = QString::fromStdString(value);
        label->Refit();
    }
}

void Label::SetAlignment(int32_t value) {
    QWidget* w = LiveWidget();
    CheckAlignment(value);
    mDesign.alignment = value;
    if (auto* label = static_cast<QLabel*>(w)) label->setAlignment(AlignmentOf(value));
}

// An auto-sized label without word wrap takes the width of its text on one line (and the height of its
// lines); with word wrap it keeps its width and grows or shrinks in height to hold the wrapped text.
void Label::SetAutoSize(bool value) {
    auto* label = static_cast<LabelWidget*>(LiveWidget());
    mDesign.autoSize = value;
    if (!label) return;
    // Setting it again, even unchanged, makes the label lay itself out and ask its parent to.
    if (const bool wrap = mDesign.wordWrap || !value; label->wordWrap() != wrap) label->setWordWrap(wrap);
    if (!value) return;
    if (mDesign.wordWrap) {
        SetStoredSize(Width(), ToTwips(label->NeededHeight()));
    } else {
        const QSize size = label->OneLineSize();
        SetStoredSize(ToTwips(size.width()), ToTwips(size.height()));
    }
}

// Without auto size a label always wraps within its width, as the original draws it.
void Label::SetWordWrap(bool value) {
    LiveWidget();
    mDesign.wordWrap = value;
    SetAutoSize(mDesign.autoSize);
}

void Label::SetLink(bool value) {
    auto* label = static_cast<LabelWidget*>(LiveWidget());
    mDesign.link = value;
    if (!label) return;
    if (value && !label->link) RegisterLinkAccessibility(label);
    label->link = value;
    label->setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus);
    // The focus frame goes round the text with room to spare; the text keeps its place.
    const int room = Room();
    label->setContentsMargins(room, room, room, room);
    ApplyGeometry();
    label->update();
}

int Label::Room() const {
    return mDesign.link ? LabelWidget::kLinkRoom : 0;
}

void Label::SetUseMnemonic(bool value) {
    LiveWidget();
    mDesign.useMnemonic = value;
    if (Widget()) ShowCaption(StoredCaption());
}

// ---- the widget ----

// A word of a one-line caption shaped in one font, and its glyphs.
struct LabelWord {
    qreal advance = 0;
    qreal natural = 0;  // with the overhang of its last letter, where the word ends a line
    qreal ascent = 0;
    qreal descent = 0;
    QList<QGlyphRun> runs;
};

// A caption laid out from its words: each word's place from the line's left, the line's advance, its
// width with the last letter's overhang (what it is measured by) and its height.
struct LabelLine {
    struct Placed {
        std::shared_ptr<const LabelWord> word;
        qreal x;
    };
    QVarLengthArray<Placed, 16> words;
    qreal width = 0;
    qreal natural = 0;
    qreal ascent = 0;
    qreal descent = 0;
};

// A caption is text as written: markup in it shows its characters, as the platform's labels do.
LabelWidget::LabelWidget(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

LabelWidget::~LabelWidget() = default;

namespace {

// The words of one-line labels, shaped once per font. A caption that changes often (the product being
// checked) is mostly made of words drawn before, and QLabel shapes its whole line each time it measures
// it and again each time it draws it. Placed at the sums of their shaped advances, in 1/64 pixels as the
// line's own layout adds them, the words' glyphs land on the same pixels as the line's. A font that kerns
// a letter against the blank beside it ("e A" in a serif) moves the next word by the pair's kerning, which
// is measured once for each pair of letters meeting at a blank.
class LineWords {
  public:
    using Word = LabelWord;

    explicit LineWords(const QFont& font) : font_(font) {
        const std::shared_ptr<QTextLayout> blank = platform::gdi::OneLineLayout(QStringLiteral(" "), font_);
        const QTextLine line = blank->lineAt(0);
        space_ = line.isValid() ? line.horizontalAdvance() : 0;
    }
    qreal space() const { return space_; }

    // How far the line's shaping moves the word starting with `first` after a word ending in `last` and a
    // blank, against the two letters and the blank shaped apart; false where a mark would join the blank.
    bool Kerning(QChar last, QChar first, qreal& kerning) {
        if (last.isMark() || first.isMark()) return false;
        const quint32 key = (quint32(last.unicode()) << 16) | first.unicode();
        auto it = pairs_.constFind(key);
        if (it == pairs_.constEnd()) {
            if (pairs_.size() >= kMaxWords) pairs_.clear();
            const auto Advance = [this](const QString& text) {
                const std::shared_ptr<QTextLayout> layout = platform::gdi::OneLineLayout(text, font_);
                const QTextLine line = layout->lineAt(0);
                return line.isValid() ? line.horizontalAdvance() : 0;
            };
            const QString pair = QString(last) + QLatin1Char(' ') + first;
            it =
                pairs_.insert(key, Advance(pair) - Advance(QString(last)) - space_ - Advance(QString(first)));
        }
        kerning = *it;
        return true;
    }

    // Null for a word that is not one run of the line's own font. A word stays whole as long as a line
    // placed from it is kept, also when the table lets it go.
    std::shared_ptr<const Word> Find(const QString& text) {
        auto it = words_.constFind(text);
        if (it != words_.constEnd()) return (*it)->runs.isEmpty() ? nullptr : *it;
        // A face that filled its table once fills it again: its table is made whole at once.
        if (words_.size() >= kMaxWords) words_.clear();
        auto made = std::make_shared<Word>();
        Word& word = *made;
        const std::shared_ptr<QTextLayout> layout = platform::gdi::OneLineLayout(text, font_);
        const QTextLine line = layout->lineAt(0);
        if (line.isValid()) {
            word.advance = line.horizontalAdvance();
            word.natural = line.naturalTextWidth();
            word.ascent = line.ascent();
            word.descent = line.descent();
            word.runs = line.glyphRuns();
            if (word.runs.size() != 1) word.runs.clear();
        }
        words_.insert(text, made);
        return word.runs.isEmpty() ? nullptr : made;
    }

  private:
    static constexpr qsizetype kMaxWords = 4096;

    QFont font_;
    qreal space_ = 0;
    QHash<QString, std::shared_ptr<const Word>> words_;
    QHash<quint32, qreal> pairs_;
};

LineWords& WordsOf(const QFont& font) {
    // Kept to the end of the process: fonts and glyphs must not be released after the application.
    static auto* faces = new QHash<QString, std::shared_ptr<LineWords>>;
    // Mostly the font of the last call: comparing two fonts costs less than making a font's key.
    static auto* lastFont = new QFont;
    static auto* last = new std::shared_ptr<LineWords>;
    if (*last && font == *lastFont) return **last;
    const QString key = font.key();
    auto it = faces->constFind(key);
    if (it == faces->constEnd()) {
        if (faces->size() >= 32) faces->clear();
        it = faces->insert(key, std::make_shared<LineWords>(font));
    }
    *last = *it;
    *lastFont = font;
    return **last;
}

// Words of printable characters of the scripts written left to right, single spaces between; false for
// anything a line lays out otherwise (other spaces, controls, soft hyphens, right-to-left scripts).
bool Place(const QString& text, LineWords& face, LabelLine& out) {
    if (text.isEmpty() || text.front() == QLatin1Char(' ') || text.back() == QLatin1Char(' ')) return false;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const char16_t u = i < text.size() ? text[i].unicode() : u' ';
        if (u != u' ') {
            if (!platform::gdi::WordCharacter(u)) return false;
            continue;
        }
        if (i == start) return false;  // two spaces in a row
        std::shared_ptr<const LabelWord> word = face.Find(text.sliced(start, i - start));
        if (!word) return false;
        if (out.words.isEmpty()) {
            out.ascent = word->ascent;
            out.descent = word->descent;
        } else if (word->ascent != out.ascent || word->descent != out.descent) {
            return false;  // a word in another font
        }
        if (!out.words.isEmpty()) {
            qreal kerning = 0;
            if (!face.Kerning(text[start - 2], text[start], kerning)) return false;
            out.width += face.space() + kerning;
        }
        out.natural = out.width + word->natural;
        const qreal x = out.width;
        out.width += word->advance;
        out.words.push_back({std::move(word), x});
        start = i + 1;
    }
    return face.space() > 0;
}

}  // namespace

bool LabelWidget::OneLineText() const {
    const QString& shown = text();
    return !wordWrap() && !shown.isEmpty() && frameWidth() == 0 && margin() == 0 && indent() < 0 &&
           contentsMargins() == LinkMargins() &&
           (textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(shown))) &&
           !shown.contains(QLatin1Char('&')) && pixmap().isNull() && !movie();
}

bool LabelWidget::PlainLine() const {
    const QFont& f = font();
    return OneLineText() && frameShape() == QFrame::NoFrame &&
           !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) &&
           !(alignment() & Qt::AlignJustify) && !f.underline() && !f.strikeOut() && !f.overline() &&
           f.letterSpacing() == 0 && f.wordSpacing() == 0 && f.capitalization() == QFont::MixedCase;
}

const LabelLine* LabelWidget::Line() {
    const QString& shown = text();
    if (!mLineKept || shown != mLineText) {
        ++linesPlaced;
        auto line = std::make_unique<LabelLine>();
        if (Place(shown, WordsOf(font()), *line))
            mLine = std::move(line);
        else
            mLine.reset();
        mLineText = shown;
        mLineKept = true;
    }
    return mLine.get();
}

// What QLabel draws for plain text on one line: its text where the alignment puts it in the contents
// rectangle, in the style's text colour, clipped to that rectangle where it does not fit.
bool LabelWidget::PaintWords() {
    if (!PlainLine() || !isEnabled()) return false;
    const LabelLine* kept = Line();
    if (!kept) return false;
    const LabelLine& line = *kept;
    const QRectF area = contentsRect();
    const int align = static_cast<int>(QStyle::visualAlignment(Qt::LeftToRight, alignment()));
    const qreal height = line.ascent + line.descent;
    qreal y = 0;
    if (align & Qt::AlignBottom)
        y = area.height() - height;
    else if (align & Qt::AlignVCenter)
        y = (area.height() - height) / 2;
    // The line is measured with its overhang and placed by its advance.
    const auto Offset = [&](qreal width) -> qreal {
        if (align & Qt::AlignRight) return area.width() - width;
        if (align & Qt::AlignHCenter) return (area.width() - width) / 2;
        return 0;
    };
    const qreal x = Offset(line.width);
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    if (!area.contains(QRectF(area.x() + Offset(line.natural), area.y() + y, line.natural, height)))
        painter.setClipRect(area, Qt::IntersectClip);
    // The line's layout takes its origin in 1/64 pixels, cut toward zero, and adds the advances to that.
    const auto Snap = [](qreal v) { return static_cast<int>(v * 64) / qreal(64); };
    const QPointF origin(Snap(area.x() + x), Snap(area.y() + y));
    for (const LabelLine::Placed& placed : line.words)
        painter.drawGlyphRun(origin + QPointF(placed.x, 0), placed.word->runs.front());
    return true;
}

LabelWidget::Wrapped& LabelWidget::WrappedNow() const {
    const QString& full = text();
    const int flags = static_cast<int>(alignment() | Qt::TextWordWrap);
    const int width = std::max(contentsRect().width(), 1);
    Wrapped& kept = mWrapped;
    if (kept.width != width || kept.flags != flags || kept.text != full || kept.font != font()) {
        ++wrapsLaidOut;
        kept.text = full;
        kept.font = font();
        kept.flags = flags;
        kept.width = width;
        kept.height = QFontMetrics(kept.font).boundingRect(QRect(0, 0, width, 1000000), flags, full).height();
        kept.shownFor = -1;
    }
    return kept;
}

int LabelWidget::NeededHeight() const {
    return WrappedNow().height + height() - contentsRect().height() - LinkMargins().top() -
           LinkMargins().bottom();
}

QMargins LabelWidget::LinkMargins() const {
    return link ? QMargins(kLinkRoom, kLinkRoom, kLinkRoom, kLinkRoom) : QMargins();
}

QSize LabelWidget::OneLineSize() {
    ensurePolished();
    const QString& shown = text();
    // What sizeHint() measures for plain text on one line; anything else is left to it.
    if (!OneLineText() || shown.isRightToLeft()) return sizeHint().shrunkBy(LinkMargins());
    if (PlainLine()) {
        if (const LabelLine* line = Line())
            return QSize(qCeil(line->natural), qCeil(line->ascent + line->descent)).expandedTo(minimumSize());
    }
    const int flags =
        static_cast<int>(alignment() & ~(Qt::AlignVCenter | Qt::AlignHCenter)) | Qt::TextExpandTabs;
    return fontMetrics().boundingRect(0, 0, 2000, 2000, flags, shown).size().expandedTo(minimumSize());
}

QString LabelWidget::ShownText() const {
    const QString full = text();
    const QRect area = contentsRect();
    if (!wordWrap() || full.isEmpty()) return full;
    Wrapped& kept = WrappedNow();
    if (kept.height <= area.height()) return full;
    if (kept.shownFor != area.height()) {
        ++wrapsLaidOut;
        kept.shown = ElidedLines(area);
        kept.shownFor = area.height();
    }
    return kept.shown;
}

QString LabelWidget::ElidedLines(const QRect& area) const {
    const QString full = text();
    const QFontMetrics metrics(font());
    const int width = std::max(area.width(), 1);
    // The lines as drawing wraps them (Qt::TextWordWrap breaks at word boundaries like this layout).
    QString laidOut = full;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font());
    QTextOption option(alignment());
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const int fitting = std::max(1, area.height() / std::max(metrics.height(), 1));
    layout.beginLayout();
    QStringList lines;
    // Only the lines shown are laid out: one more tells that the text goes on.
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() <= fitting;
         line = layout.createLine()) {
        line.setLineWidth(width);
        lines << full.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (fitting >= lines.size()) return full;
    QStringList shown;
    for (int i = 0; i < fitting - 1; ++i) shown << lines[i].trimmed();
    // The last shown line takes as much of the rest as fits before the dots, cut after a whole word
    // where one fits.
    int start = 0;
    for (int i = 0; i < fitting - 1; ++i) start += static_cast<int>(lines[i].size());
    const QString rest = full.mid(start).simplified();
    const QString dots = QStringLiteral("...");
    const auto Fits = [&](qsizetype n) { return metrics.horizontalAdvance(rest.left(n) + dots) <= width; };
    // The longest start of the rest that fits, found by measuring starts of growing then halving length,
    // so a long text costs in proportion to what is measured, never its length times its words.
    qsizetype fits = 0, over = 1;
    while (over < rest.size() && Fits(over)) {
        fits = over;
        over *= 2;
    }
    over = std::min(over, rest.size());
    if (Fits(over)) fits = over;
    while (over - fits > 1) {
        const qsizetype middle = fits + (over - fits) / 2;
        (Fits(middle) ? fits : over) = middle;
    }
    QString last = rest.left(fits);
    if (fits < rest.size() && rest[fits] != QLatin1Char(' ')) {
        const qsizetype space = last.lastIndexOf(QLatin1Char(' '));
        if (space > 0) last.truncate(space);
    }
    shown << last.trimmed() + dots;
    return shown.join(QLatin1Char('\n'));
}

void LabelWidget::Refit() {
    const QString tip = ownToolTip.isEmpty() && Elided() ? text() : ownToolTip;
    if (toolTip() != tip) setToolTip(tip);
    update();
}

void LabelWidget::paintEvent(QPaintEvent* event) {
    PaintText(event);
    if (!link || !hasFocus()) return;
    DrawFocusFrame(this, rect(), palette().color(QPalette::WindowText));  // around the whole label
}

void LabelWidget::PaintText(QPaintEvent* event) {
    if (PaintWords()) return;
    const QString shown = ShownText();
    if (shown == text()) return QLabel::paintEvent(event);
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(),
                          shown, foregroundRole());
}

void LabelWidget::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Refit();
}

void LabelWidget::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        mLineKept = false;
        Refit();
    }
}

}  // namespace forms
