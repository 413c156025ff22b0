#pragma once

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

namespace tevrok::testing {

// A widget of the window by its object name (fixtures/WidgetNames.h); a missing one fails the test
// where it is looked for.
template <class T = QWidget> T* child(const QObject& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        ADD_FAILURE() << "no " << T::staticMetaObject.className() << " named " << name;
    return found;
}

} // namespace tevrok::testing
