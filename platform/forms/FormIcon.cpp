#include "forms/FormIcon.h"

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include "forms/Form.h"
#include "forms/Internal.h"

namespace forms {

void SetFormIcon(Form& form, HICON icon) {
    QWidget* window = form.Window();
    if (!window) return;
    window->setWindowIcon(icon ? QIcon(QPixmap::fromImage(IconImage(icon))) : QIcon());
}

}  // namespace forms
