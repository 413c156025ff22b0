/*
 * Builds the two edition records from folders fixed at compile time and checks on disk that an
 * edition can run. An edition without its build macro still exists, with empty paths, so the tests
 * can ask it what is missing.
 */
#include "WindowsEdition.h"

#include <QFileInfo>

namespace tevrok::testing {

namespace {

WindowsEdition edition(const char* name, const QString& build, const QString& wineFolder)
{
    // Stops here so that an empty build never becomes a path such as "/dist/Tevrok"; missing()
    // relies on the empty distribution.
    if (build.isEmpty())
        return {name, {}, {}, {}};
    return {name, build + QStringLiteral("/dist/Tevrok"), build + QStringLiteral("/wine-run"), wineFolder};
}

} // namespace

const WindowsEdition& WindowsEdition::x64()
{
#ifdef TEVROK_WINDOWS_X64_BUILD
    // A function-local static keeps one address for the whole run, which the test parameters hold
    // as a pointer.
    static const WindowsEdition x64 =
        edition("x64", QStringLiteral(TEVROK_WINDOWS_X64_BUILD), QStringLiteral(TEVROK_WINDOWS_X64_WINE_FOLDER));
#else
    static const WindowsEdition x64 = edition("x64", {}, {});
#endif
    return x64;
}

const WindowsEdition& WindowsEdition::win7()
{
#ifdef TEVROK_WINDOWS_WIN7_BUILD
    static const WindowsEdition win7 =
        edition("win7", QStringLiteral(TEVROK_WINDOWS_WIN7_BUILD), QStringLiteral(TEVROK_WINDOWS_WIN7_WINE_FOLDER));
#else
    static const WindowsEdition win7 = edition("win7", {}, {});
#endif
    return win7;
}

QString WindowsEdition::missing() const
{
    if (distribution.isEmpty())
        return QStringLiteral("this build has no folder of the %1 Windows edition configured").arg(QLatin1String(name));
    // The first absent path is the one reported.
    for (const QString& file :
         {distribution + QStringLiteral("/Tevrok.exe"), distribution + QStringLiteral("/tevrok-upload.exe"), wineRun})
        if (!QFileInfo::exists(file))
            return QStringLiteral("no %1 (scripts/build-windows makes it)").arg(file);
    return {};
}

void PrintTo(const WindowsEdition* edition, std::ostream* out)
{
    *out << edition->name;
}

} // namespace tevrok::testing
