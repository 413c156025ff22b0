#include "widgets/QtTranslation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace tevrok {

QTranslator* QtTranslation::install(QCoreApplication& application, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>(&application);
    // qtbase_zh_CN.qm, whatever the user's own locale: the program's texts are Chinese too.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder))
        return nullptr;
    if (!QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator.release();
}

} // namespace tevrok
