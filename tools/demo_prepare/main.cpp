// tevrok_demo_prepare <database> --web URL --apikey KEY: points the demo installation's
// settings row at the local platform stand-in and, while the account register is empty,
// registers the billing customers (every twentieth in manual mode) so that the demo has
// readings to report. The program's tables are made with the program's own definitions
// when the program has not made them yet.
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/SqlDialect.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the reporting address and API key of the Tevrok demo."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("database"), QStringLiteral("The demo's SQLite database."));
    const QCommandLineOption web(QStringLiteral("web"), QStringLiteral("Reporting address."), QStringLiteral("URL"));
    const QCommandLineOption apiKey(QStringLiteral("apikey"), QStringLiteral("API key."), QStringLiteral("KEY"));
    parser.addOptions({web, apiKey});
    parser.process(application);
    // Checked before the database is touched, so a wrong call changes nothing.
    if (parser.positionalArguments().size() != 1 || !parser.isSet(web) || !parser.isSet(apiKey)) {
        QTextStream(stderr) << "tevrok_demo_prepare: expected <database> --web URL --apikey KEY" << Qt::endl;
        return 1;
    }

    try {
        tevrok::Connection connection;
        connection.setTarget({tevrok::Connection::Provider::Sqlite, parser.positionalArguments().first(), {}});
        const tevrok::SqlDialect& sql = tevrok::SqlDialect::forProvider(tevrok::Connection::Provider::Sqlite);
        tevrok::DataSet query(connection);
        // A select that throws is taken to mean that the settings table is missing. The table is
        // then made and the select opened again, because the code below needs a result to examine.
        // If creating it fails as well, the outer handler reports that error.
        try {
            query.setSql(sql.selectSettings());
            query.open();
        } catch (const std::exception&) {
            query.setSql(sql.createSettingsTable());
            query.execute();
            query.setSql(sql.selectSettings());
            query.open();
        }
        const bool empty = query.isEmpty();
        // Copied out now because the same query object is given other statements below. An
        // existing company code is handed back unchanged to updateSettings().
        const QString companyCode = empty ? QStringLiteral("0000") : query.text(QStringLiteral("gsid"));
        if (empty) {
            query.setStatement(sql.insertDefaultSettings(parser.value(web)));
            query.execute();
        }
        // Runs after a fresh insert too, since insertDefaultSettings() is given the address but
        // not the API key.
        query.setStatement(sql.updateSettings(parser.value(web), parser.value(apiKey), companyCode));
        query.execute();

        // The same probing as above, but no row is read from it, so the probe need not be repeated
        // after the table is made.
        try {
            query.setSql(sql.probeRegisterTable());
            query.open();
        } catch (const std::exception&) {
            query.setSql(sql.createRegisterTable());
            query.execute();
        }
        query.setSql(QStringLiteral("select count(*) n from qarvo_yhinfo"));
        query.open();
        // A register with any row in it is left alone, so a later run only renews the settings.
        if (query.integer(QStringLiteral("n")) == 0) {
            // A second data set, because query executes inserts and updates while the customers
            // are still being walked.
            tevrok::DataSet customers(connection);
            customers.setSql(QStringLiteral("select tzh, hm, dz, zs, sl from sf_yh order by tzh"));
            customers.open();
            int index = 0;
            for (customers.first(); !customers.eof(); customers.next(), ++index) {
                tevrok::SqlDialect::RegisterRow row;
                row.tzh = customers.text(QStringLiteral("tzh"));
                // Company code 0000 and tzh 010001 give station number 0000010001.
                row.stationNo = companyCode + row.tzh;
                row.hm = customers.text(QStringLiteral("hm"));
                row.dz = customers.text(QStringLiteral("dz"));
                // Indexes 0, 20, 40 and so on are manual. The select is ordered by tzh, so the
                // same customers are chosen each time.
                row.automatic = index % 20 != 0;
                query.setStatement(sql.insertRegisterRow(row));
                query.execute();
                // Only manual customers get zs and sl, copied from their billing row. The values
                // are bound in the order of the question marks.
                if (!row.automatic) {
                    query.setSql(QStringLiteral("update qarvo_yhinfo set zs=?, sl=? where stationNo=?"));
                    query.addBindValue(customers.integer(QStringLiteral("zs")));
                    query.addBindValue(customers.integer(QStringLiteral("sl")));
                    query.addBindValue(row.stationNo);
                    query.execute();
                }
            }
        }
    } catch (const std::exception& error) {
        QTextStream(stderr) << "tevrok_demo_prepare: " << QString::fromUtf8(error.what()) << Qt::endl;
        return 1;
    }
    return 0;
}
