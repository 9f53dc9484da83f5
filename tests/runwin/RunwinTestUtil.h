#pragma once
// Helpers of the run-window tests: a person's input on real widgets.
#include "platform/vcl/StdCtrls.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace kivtest {

// Clicks the widget of a button, check box or radio button as a person would.
inline void Press(kiv::TControl* control)
{
    auto button = qobject_cast<QAbstractButton*>(kiv::ControlWidget(control));
    ASSERT_NE(button, nullptr) << control->Name().toStdString();
    button->click();
}

// Types Text into the edit's widget in place of what it holds (key events,
// so a disabled edit takes nothing).
inline void Type(kiv::TEdit* edit, const QString& text)
{
    auto line = qobject_cast<QLineEdit*>(edit->Widget());
    ASSERT_NE(line, nullptr);
    line->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(line, &erase);
    for (QChar c : text) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(line, &key);
    }
}

inline QString Shown(kiv::TEdit* edit)
{
    auto line = qobject_cast<QLineEdit*>(edit->Widget());
    return line ? line->text() : QStringLiteral("<no widget>");
}

inline bool ShownChecked(kiv::TControl* control)
{
    auto button = qobject_cast<QAbstractButton*>(kiv::ControlWidget(control));
    return button && button->isChecked();
}

} // namespace kivtest
