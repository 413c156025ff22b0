// The demo seeder run as the demo script runs it, into a temporary folder.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

struct SeedRun {
    int exitCode = -1;
    QString output;
};

SeedRun seed(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(TEVROK_DEMO_SEED), arguments);
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

// Runs statements against one database file and closes it again.
class SeededDatabase {
public:
    explicit SeededDatabase(const QString& path)
    {
        auto database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        database.setDatabaseName(path);
        database.open();
    }
    ~SeededDatabase() { QSqlDatabase::removeDatabase(name_); }

    // The rows of a query, each as its columns joined by '|'.
    QStringList rows(const QString& statement) const
    {
        QSqlQuery query(QSqlDatabase::database(name_));
        QStringList result;
        if (!query.exec(statement))
            return {QStringLiteral("error")};
        while (query.next()) {
            QStringList columns;
            for (int i = 0; i < query.record().count(); ++i)
                columns << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
            result << columns.join('|');
        }
        return result;
    }
    int count(const QString& statement) const { return rows(statement).value(0).toInt(); }

private:
    QString name_ = QStringLiteral("seeded-%1").arg(reinterpret_cast<quintptr>(this));
};

const QStringList passwords = {"--super-password", "s3cret-super", "--operator-password", "s3cret-op"};

TEST(DemoSeed, WritesTheBillingTablesWithRecentReadingsAndTwoOperators)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("demo.db");
    const SeedRun run = seed(QStringList{path} + passwords);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("s3cret")) << run.output.toStdString();

    const SeededDatabase db(path);
    EXPECT_EQ(db.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (QStringList{"sf_czy", "sf_sb_", "sf_yh", "sf_yhsf"}));
    EXPECT_EQ(db.rows("SELECT zls FROM sf_sb_"), QStringList{QString::fromUtf8("青山县自来水公司")});

    const int customers = db.count("SELECT count(*) FROM sf_yh");
    EXPECT_GE(customers, 200);
    EXPECT_LE(customers, 500);
    EXPECT_EQ(db.count("SELECT count(DISTINCT tzh) FROM sf_yh"), customers);
    EXPECT_EQ(db.count("SELECT count(*) FROM sf_yh WHERE tzh NOT GLOB '[0-9][0-9][0-9][0-9][0-9][0-9]'"), 0);
    EXPECT_EQ(db.count("SELECT count(*) FROM sf_yhsf WHERE tzh NOT IN (SELECT tzh FROM sf_yh)"), 0);

    const int readings = db.count("SELECT count(*) FROM sf_yhsf");
    EXPECT_GT(readings, customers);
    const QString oldest = QDate::currentDate().addDays(-40).toString("yyyy-MM-dd");
    const QString now = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(db.count(QStringLiteral("SELECT count(*) FROM sf_yhsf WHERE cbrq < '%1' OR cbrq > '%2' "
                                      "OR cbrq NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] "
                                      "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]'")
                           .arg(oldest, now)),
              0);
    EXPECT_GT(db.count("SELECT count(*) FROM sf_yhsf WHERE sf = 0"), 0);
    EXPECT_GT(db.count("SELECT count(*) FROM sf_yhsf WHERE sf > 0"), readings / 2);
    EXPECT_GT(db.count("SELECT count(*) FROM sf_yhsf WHERE zs IS NULL"), 0);
    EXPECT_GT(db.count("SELECT count(*) FROM sf_yhsf WHERE sl IS NULL"), 0);

    EXPECT_EQ(db.rows(QString::fromUtf8("SELECT mm FROM sf_czy WHERE qx = '超级帐户'")), QStringList{"s3cret-super"});
    EXPECT_EQ(db.rows(QString::fromUtf8("SELECT mm FROM sf_czy WHERE qx <> '超级帐户'")), QStringList{"s3cret-op"});
}

TEST(DemoSeed, GivesTheSameSampleOnEveryRun)
{
    QTemporaryDir folder;
    ASSERT_EQ(seed(QStringList{folder.filePath("a.db")} + passwords).exitCode, 0);
    ASSERT_EQ(seed(QStringList{folder.filePath("b.db")} + passwords).exitCode, 0);

    const QString customers = "SELECT * FROM sf_yh ORDER BY tzh";
    const QString readings = "SELECT * FROM sf_yhsf ORDER BY tzh, cbrq";
    const SeededDatabase a(folder.filePath("a.db"));
    const SeededDatabase b(folder.filePath("b.db"));
    EXPECT_EQ(a.rows(customers), b.rows(customers));
    EXPECT_EQ(a.rows(readings), b.rows(readings));
}

struct RefusedRun {
    const char* what;
    bool fileExists;
    QStringList options;
};

class DemoSeedRefuses : public ::testing::TestWithParam<RefusedRun> {};

TEST_P(DemoSeedRefuses, LeavesTheFileAsItWas)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("demo.db");
    if (GetParam().fileExists) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }

    EXPECT_EQ(seed(QStringList{path} + GetParam().options).exitCode, 1);

    QFile file(path);
    if (GetParam().fileExists) {
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "keep me");
    } else {
        EXPECT_FALSE(file.exists());
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
              GetParam().fileExists ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, DemoSeedRefuses,
    ::testing::Values(RefusedRun{"existing file", true, passwords}, RefusedRun{"no passwords", false, {}},
                      RefusedRun{"no operator password", false, {"--super-password", "x"}},
                      RefusedRun{"empty super password", false, {"--super-password", "", "--operator-password", "y"}}),
    [](const auto& info) { return QString::fromUtf8(info.param.what).replace(' ', '_').toStdString(); });

TEST(DemoSeed, ForceReplacesAnExistingFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("demo.db");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }

    ASSERT_EQ(seed(QStringList{path, "--force"} + passwords).exitCode, 0);

    EXPECT_GT(SeededDatabase(path).count("SELECT count(*) FROM sf_yh"), 0);
}

} // namespace
