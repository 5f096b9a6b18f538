#pragma once
// Keys as the keyboard delivers them to a focused control: the window's shortcuts are offered the
// key first, and only a key none of them took reaches the control.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

// The modifiers of the key tables.
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;

// One key press and release with the text it carries (a key with AltGr carries its character but
// no Alt). A button's mnemonic clicks it as an animation, the button held down a moment: this
// returns once every button of the window is up again, its click done.
inline void PressKey(QWidget* focused, Qt::Key key, const QString& text,
                     Qt::KeyboardModifiers modifiers)
{
    QWidget* window = focused->window();
    QTest::sendKeyEvent(QTest::Click, focused, key, text, modifiers);
    const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return std::none_of(buttons.cbegin(), buttons.cend(),
                            [](const QAbstractButton* b) { return b->isDown(); });
    })) << "a button stayed down";
}

// What a text control holds.
inline QString FieldText(const QWidget* field)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(field))
        return edit->text();
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(field))
        return memo->toPlainText();
    if (const auto* box = qobject_cast<const QComboBox*>(field))
        return box->currentText();
    ADD_FAILURE() << "no text control: " << field->metaObject()->className();
    return {};
}

// Shows the window active, as the shortcuts of a window need it, and puts the focus on the field.
inline void FocusInActiveWindow(QWidget* field)
{
    QWidget* window = field->window();
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), field);
}
