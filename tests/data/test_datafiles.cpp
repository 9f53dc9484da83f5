// Data files a form names (a SQLite database, a CSV file) are read from the
// folder of the form's file, whatever the current folder, when the form
// opens them itself (stored open) and when it is asked for its fields.
#include "platform/data/MemDataSet.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiv;

namespace {

void Write(const QString& file, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A folder with a form file and its data; the current folder is elsewhere.
struct FormFolder : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QDir().mkpath(Dir.filePath(QStringLiteral("form")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KIV_FIXTURES "/data/orders.db"), Dir.filePath(QStringLiteral("form/orders.db"))));
        Write(Dir.filePath(QStringLiteral("form/rows.csv")), "Name,Qty:Integer\nA,1\nB,2\nC,3\n");
        Cwd = QDir::currentPath();
        QDir::setCurrent(QDir::rootPath());
    }
    void TearDown() override { QDir::setCurrent(Cwd); }
    QString Form(const QString& text)
    {
        const QString file = Dir.filePath(QStringLiteral("form/data.kfm"));
        Write(file, text.toUtf8());
        return file;
    }
    QTemporaryDir Dir;
    QString Cwd;
};

const QString kForm = QStringLiteral(
    "object DataForm: TForm\n"
    "  object Orders: TSQLiteDataSet\n"
    "    Active = %1\n"
    "    DatabaseName = 'orders.db'\n"
    "    SQL = 'SELECT id, customer FROM orders ORDER BY id'\n"
    "  end\n"
    "  object Rows: TMemDataSet\n"
    "    Active = %1\n"
    "    FileName = 'rows.csv'\n"
    "  end\n"
    "end\n");

} // namespace

TEST_F(FormFolder, StoredOpenDataSetsOpenFromTheFormsFolder)
{
    TForm form(nullptr);
    std::vector<QString> errors;
    Application().OnException = [&](TPersistent*, const Exception& e) { errors.push_back(e.Message()); };
    LoadFormFile(Form(kForm.arg(QStringLiteral("True"))), &form);
    Application().OnException = nullptr;
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
    auto orders = dynamic_cast<TSQLiteDataSet*>(form.FindComponent(QStringLiteral("Orders")));
    auto rows = dynamic_cast<TMemDataSet*>(form.FindComponent(QStringLiteral("Rows")));
    ASSERT_TRUE(orders && rows);
    EXPECT_TRUE(orders->Active());
    EXPECT_EQ(orders->RecordCount(), 3);
    ASSERT_TRUE(rows->Active());
    EXPECT_EQ(rows->RecordCount(), 3);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("Qty"))->AsInteger(), 1);
    // The names stay as the form says: it saves them so.
    EXPECT_EQ(orders->DatabaseName(), QStringLiteral("orders.db"));
    EXPECT_EQ(rows->FileName(), QStringLiteral("rows.csv"));
}

TEST_F(FormFolder, StoredClosedDataSetsListTheirFieldsAndStayClosed)
{
    TForm form(nullptr);
    LoadFormFile(Form(kForm.arg(QStringLiteral("False"))), &form);
    for (const auto& [name, fields] : {std::pair{"Orders", QStringList{"id", "customer"}},
                                       std::pair{"Rows", QStringList{"Name", "Qty"}}}) {
        SCOPED_TRACE(name);
        auto data = dynamic_cast<TDataSet*>(form.FindComponent(QLatin1String(name)));
        ASSERT_TRUE(data);
        QStringList listed;
        data->GetFieldNames(listed);
        EXPECT_EQ(listed, fields);
        EXPECT_FALSE(data->Active());
    }
}

TEST_F(FormFolder, SavedElsewhereTheFormReadsItsDataFromThere)
{
    TForm form(nullptr);
    LoadFormFile(Form(kForm.arg(QStringLiteral("False"))), &form);
    auto rows = dynamic_cast<TMemDataSet*>(form.FindComponent(QStringLiteral("Rows")));
    ASSERT_TRUE(rows);
    const QString moved = Dir.filePath(QStringLiteral("moved/data.kfm"));
    QDir().mkpath(QFileInfo(moved).path());
    SaveFormFile(moved, &form);
    EXPECT_EQ(FormFileOf(rows), QFileInfo(moved).absoluteFilePath());
    // No rows.csv beside the new file: the error names the file looked for.
    try {
        rows->Open();
        ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(Dir.filePath(QStringLiteral("moved/rows.csv")))) << e.Message().toStdString();
    }
    EXPECT_FALSE(rows->Active());
    // A new file name closes an open data set.
    Write(Dir.filePath(QStringLiteral("moved/rows.csv")), "Name\nZ\n");
    rows->Open();
    rows->SetFileName(QStringLiteral("other.csv"));
    EXPECT_FALSE(rows->Active());
}
