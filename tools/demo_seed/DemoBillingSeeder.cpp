#include "DemoBillingSeeder.h"

#include "BillingSchema.h"
#include "qtcompat/ValueType.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr quint32 sampleSeed = 20240601;

const QString county = QString::fromUtf8("青山县");

// One town or township of the county: its ledger prefix, its streets (town addresses with
// house numbers) and its villages (rural addresses with group numbers), and the institutions
// that are customers there.
struct Area {
    const char* name;
    int customers;
    std::vector<const char*> streets;
    std::vector<const char*> villages;
    std::vector<const char*> institutions;
};

const std::vector<Area>& areas()
{
    static const std::vector<Area> list = {
        {"城关镇",
         95,
         {"解放路", "人民路", "建设路", "文化路", "新华街", "东风路", "滨河路"},
         {"城东村", "城西村"},
         {"青山县人民医院", "青山县第一中学", "青山县实验小学", "青山县粮食局", "青山宾馆", "城关农贸市场",
          "青山县供销合作社", "青山县汽车站", "青山县实验幼儿园", "城关镇人民政府"}},
        {"青山镇",
         60,
         {"中心街", "青山大道", "新街"},
         {"王家村", "高坪村", "青峰村"},
         {"青山镇中心小学", "青山镇卫生院", "青山镇人民政府", "青峰茶厂"}},
        {"河口乡", 50, {"河口街"}, {"李家村", "河口村", "柳湾村", "龙潭村"}, {"河口乡中心小学", "河口水泥制品厂"}},
        {"石桥镇",
         55,
         {"石桥街", "工业路"},
         {"新民村", "桥头村", "石门村"},
         {"石桥镇卫生院", "石桥砖瓦厂", "石桥镇敬老院"}},
        {"柳林乡", 45, {"柳林街"}, {"柳林村", "大坪村", "杨柳村"}, {"柳林养殖场", "柳林乡中心小学"}},
    };
    return list;
}

const QStringList surnames = QString::fromUtf8("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 "
                                               "郑 梁 谢 宋 唐 许 韩 冯 邓 曹 彭 曾 肖 田 董 潘 袁 蒋 蔡 余")
                                 .split(' ');
const QStringList givenNameCharacters =
    QString::fromUtf8("伟 芳 娜 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀 霞 平 刚 桂 英 华 建 国 文 红 玉 兰 "
                      "德 福 春 海 志 荣 金 凤 云 林")
        .split(' ');

// Water prices in yuan per cubic metre: households and institutions pay different rates.
constexpr double householdPrice = 2.80;
constexpr double institutionPrice = 3.50;

struct Reading {
    QVariant zs;
    QVariant sl;
    QString cbrq;
    double sf = 0;
};

struct Customer {
    QString tzh;
    QString hm;
    QString dz;
    std::vector<Reading> readings;
    Reading latest;
};

class SampleMaker {
public:
    explicit SampleMaker(QDate today) : today_(today) {}

    std::vector<Customer> customers()
    {
        std::vector<Customer> list;
        for (std::size_t a = 0; a < areas().size(); ++a) {
            const Area& area = areas()[a];
            std::size_t nextInstitution = 0;
            for (int number = 1; number <= area.customers; ++number) {
                const bool institution = nextInstitution < area.institutions.size() && random_.bounded(8) == 0;
                Customer customer;
                customer.tzh =
                    QStringLiteral("%1%2").arg(a + 1, 2, 10, QLatin1Char('0')).arg(number, 4, 10, QLatin1Char('0'));
                customer.hm = institution ? QString::fromUtf8(area.institutions[nextInstitution++]) : personName();
                customer.dz = address(area, institution);
                addReadings(customer, static_cast<int>(a) + 1, institution);
                list.push_back(std::move(customer));
            }
        }
        return list;
    }

private:
    QString personName()
    {
        QString name = pick(surnames);
        const int length = random_.bounded(10) < 3 ? 1 : 2;
        for (int i = 0; i < length; ++i)
            name += pick(givenNameCharacters);
        return name;
    }

    // Institutions stand on a street; households may also live in one of the villages.
    QString address(const Area& area, bool institution)
    {
        const QString town = county + QString::fromUtf8(area.name);
        const int streets = static_cast<int>(area.streets.size());
        const int villages = static_cast<int>(area.villages.size());
        if (institution || random_.bounded(streets + villages) < streets) {
            const QString street = QString::fromUtf8(area.streets[random_.bounded(streets)]);
            return town + street + QString::fromUtf8("%1号").arg(random_.bounded(1, 160));
        }
        const QString village = QString::fromUtf8(area.villages[random_.bounded(villages)]);
        return town + village + QString::fromUtf8("%1组%2号").arg(random_.bounded(1, 9)).arg(random_.bounded(1, 60));
    }

    // A reading time during working hours on the day that lies daysAgo before today.
    QString readingTime(int daysAgo)
    {
        const QTime time = QTime(8, 0).addSecs(random_.bounded(9 * 3600 + 1800));
        return QDateTime(today_.addDays(-daysAgo), time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    // Each town is read on its own days of the month: twice within the last 40 days for most
    // customers, once for some, and not at all for a few whose account has been idle.
    void addReadings(Customer& customer, int area, bool institution)
    {
        const double price = institution ? institutionPrice : householdPrice;
        int meter = institution ? random_.bounded(1000, 50000) : random_.bounded(100, 3000);
        const int chance = random_.bounded(100);
        if (chance < 4) {
            customer.latest = {meter, 0, readingTime(random_.bounded(60, 120)), 0};
            return;
        }
        std::vector<int> daysAgo;
        const int recent = area + random_.bounded(3);
        if (chance >= 18)
            daysAgo.push_back(recent + 30);
        daysAgo.push_back(recent);

        for (int days : daysAgo) {
            const int volume = institution ? random_.bounded(30, 400) : random_.bounded(0, 26);
            meter += volume;
            Reading reading;
            reading.cbrq = readingTime(days);
            reading.zs = meter;
            reading.sl = volume;
            reading.sf = std::round(volume * price * 100) / 100;
            const int oddity = random_.bounded(100);
            if (oddity < 7)
                reading.sf = 0; // read, but not yet charged
            else if (oddity < 10)
                reading.zs = tevrok::nullOf(QMetaType::Int); // meter not legible, volume estimated
            else if (oddity < 13)
                reading.sl = tevrok::nullOf(QMetaType::Int);
            customer.readings.push_back(reading);
        }
        customer.latest = customer.readings.back();
    }

    QString pick(const QStringList& list) { return list[random_.bounded(static_cast<int>(list.size()))]; }

    QDate today_;
    QRandomGenerator random_{sampleSeed};
};

void execute(QSqlQuery& query)
{
    if (!query.exec())
        throw std::runtime_error(query.lastError().text().toStdString());
}

void execute(QSqlDatabase& database, const QString& statement)
{
    QSqlQuery query(database);
    if (!query.exec(statement))
        throw std::runtime_error(query.lastError().text().toStdString());
}

QSqlQuery prepared(QSqlDatabase& database, const QString& statement)
{
    QSqlQuery query(database);
    if (!query.prepare(statement))
        throw std::runtime_error(query.lastError().text().toStdString());
    return query;
}

void bindReading(QSqlQuery& query, const Reading& reading)
{
    query.bindValue(QStringLiteral(":zs"), reading.zs);
    query.bindValue(QStringLiteral(":sl"), reading.sl);
    query.bindValue(QStringLiteral(":cbrq"), reading.cbrq);
    query.bindValue(QStringLiteral(":sf"), reading.sf);
}

} // namespace

DemoBillingSeeder::DemoBillingSeeder(QDate today, QString superPassword, QString operatorPassword)
    : today_(today), superPassword_(std::move(superPassword)), operatorPassword_(std::move(operatorPassword))
{
}

void DemoBillingSeeder::createTables(QSqlDatabase& database)
{
    for (const QString& statement : billing::createTables())
        execute(database, statement);
}

DemoBillingSeeder::Counts DemoBillingSeeder::seed(QSqlDatabase& database) const
{
    if (!database.transaction())
        throw std::runtime_error(database.lastError().text().toStdString());

    createTables(database);

    QSqlQuery installation = prepared(database, QStringLiteral("INSERT INTO sf_sb_ (zls, help) VALUES (?, ?)"));
    installation.addBindValue(county + QString::fromUtf8("自来水公司"));
    installation.addBindValue(QString::fromUtf8("2024版"));
    execute(installation);

    Counts counts;
    QSqlQuery customerInsert = prepared(database, QStringLiteral("INSERT INTO sf_yh (tzh, hm, dz, zs, sl, cbrq, sf) "
                                                                 "VALUES (:tzh, :hm, :dz, :zs, :sl, :cbrq, :sf)"));
    QSqlQuery readingInsert = prepared(
        database, QStringLiteral("INSERT INTO sf_yhsf (tzh, zs, sl, cbrq, sf) VALUES (:tzh, :zs, :sl, :cbrq, :sf)"));
    for (const Customer& customer : SampleMaker(today_).customers()) {
        customerInsert.bindValue(QStringLiteral(":tzh"), customer.tzh);
        customerInsert.bindValue(QStringLiteral(":hm"), customer.hm);
        customerInsert.bindValue(QStringLiteral(":dz"), customer.dz);
        bindReading(customerInsert, customer.latest);
        execute(customerInsert);
        ++counts.customers;
        for (const Reading& reading : customer.readings) {
            readingInsert.bindValue(QStringLiteral(":tzh"), customer.tzh);
            bindReading(readingInsert, reading);
            execute(readingInsert);
            ++counts.readings;
        }
    }

    QSqlQuery operatorInsert = prepared(database, QStringLiteral("INSERT INTO sf_czy (czy, mm, qx) VALUES (?, ?, ?)"));
    const std::pair<const char*, const char*> operators[] = {{"管理员", "超级帐户"}, {"王丽", "收费员"}};
    const QString passwords[] = {superPassword_, operatorPassword_};
    for (int i = 0; i < 2; ++i) {
        operatorInsert.addBindValue(QString::fromUtf8(operators[i].first));
        operatorInsert.addBindValue(passwords[i]);
        operatorInsert.addBindValue(QString::fromUtf8(operators[i].second));
        execute(operatorInsert);
        ++counts.operators;
    }

    if (!database.commit())
        throw std::runtime_error(database.lastError().text().toStdString());
    return counts;
}
