#include "widgets/QtTranslation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace tevrok {

namespace {
QLocale chinese()
{
    return QLocale(QLocale::Chinese, QLocale::China);
}
} // namespace

void QtTranslation::useChineseLocale()
{
    QLocale::setDefault(chinese());
}

QTranslator* QtTranslation::install(QCoreApplication& application, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>(&application);
    // qtbase_zh_CN.qm, whatever the user's own locale: the program's texts are Chinese too.
    if (!translator->load(chinese(), QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        return nullptr;
    if (!QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator.release();
}

} // namespace tevrok
