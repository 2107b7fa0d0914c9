// The common steps of a control's property writer, for `Trap::Run`: each is one numbered statement.
//
//   void pucPanel::SetMargin(int16_t Margin) {
//       QLT_TRAP(32245, "pucPanel", "Margin", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Margin));
//       const qlt::Property p(*this, "Margin", pMargin, Margin);
//       qltTrap_.Run(QLT_STEPS(32250, 32255, 32260, 32265),
//                    p.Unchanged(), p.Store(), p.Announce(), p.Refresh());
//   }
//
// Steps of a writer's own (a range check, a call to the surface) are lambdas among them.
#pragma once
#include <type_traits>

namespace qlt {

// Nothing stored: a property the control passes on to its surface.
struct Unstored {};

template <class Control, class T = Unstored, class V = T>
class Property {
  public:
    Property(Control& control, const char* name) : mControl(control), mName(name) {}
    // `stored` is the member the property keeps, `value` the writer's parameter.
    Property(Control& control, const char* name, T& stored, const V& value)
        : mControl(control), mName(name), mStored(&stored), mValue(&value) {}
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    // Refuses a value outside first..last: error 380 "Invalid property value", raised by the control's own
    // `raise` (its zRaiseError, which names the control as the source).
    template <class Raise>
    auto Within(V first, V last, Raise raise) const requires(!std::is_same_v<T, Unstored>) {
        return [this, first, last, raise] {
            if (*mValue < first || *mValue > last) (mControl.*raise)(380, "Invalid property value", {});
        };
    }
    // Leaves the writer when the value is the one stored.
    auto Unchanged() const requires(!std::is_same_v<T, Unstored>) {
        return [this] { return !(*mStored == *mValue); };
    }
    auto Store() const requires(!std::is_same_v<T, Unstored>) {
        return [this] { *mStored = *mValue; };
    }
    // Tells the container that the setting changed.
    auto Announce() const {
        return [this] { mControl.PropertyChanged(mName); };
    }
    // The control's own repaint.
    auto Refresh() const {
        return [this] { mControl.Refresh(); };
    }

  private:
    Control& mControl;
    const char* mName;
    T* mStored = nullptr;
    const V* mValue = nullptr;
};

template <class Control>
Property(Control&, const char*) -> Property<Control>;
template <class Control, class T, class V>
Property(Control&, const char*, T&, const V&) -> Property<Control, T, V>;

}  // namespace qlt
