// Data loops whose skip never finishes the data: an abort reaches them, and
// one that goes nowhere gives up with an error in the run's problems.
#include "support/RunTestUtil.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// The skip handlers under test, master or sub-data alike.
enum class TSkip {
    Stays,   // leaves the data set on its record
    AtEnd,   // goes to the end of the data set, and stays there
    Cycles,  // goes round the data set, never finishing it
};

// A report whose master (or, with SubData, whose detail's sub-data band)
// skips by Skip with a filter that refuses every record but the one at
// Accepted (0: none). A skip handler running for longer than 20 s ends its
// data and sets HungUp.
struct TEndlessSkip {
    TEndlessSkip(bool subData, TSkip skip, int sleepMicroseconds = 0, int accepted = 0) : F(Rows(3))
    {
        TDataSet* data = F.Data;
        if (subData) {
            Items = new TMemDataSet(F.Form);
            Items->SetName(QStringLiteral("ItemData"));
            Items->LoadFromCSV(QStringLiteral("Id:Integer,Item:String(5)\n1,I1\n2,I2\n3,I3\n"));
            auto source = new TDataSource(F.Form);
            source->SetDataSet(Items);
            Band = F.AddBand<TZeqSubDataBand>(QStringLiteral("Items"));
            Band->SetBand(F.Detail);
            Band->SetDataSource(source);
            data = Items;
        }
        Clock.start();
        auto handler = [this, data, skip, sleepMicroseconds](TPersistent*) {
            if (Clock.elapsed() > 20000) {
                HungUp = true;
                Band ? Band->SetDataIsFinished(true) : F.Page->SetDataIsFinished(true);
                return;
            }
            if (sleepMicroseconds)
                QThread::usleep(sleepMicroseconds);
            if (skip == TSkip::AtEnd) {
                while (!data->Eof())
                    data->Next();
            } else if (skip == TSkip::Cycles) {
                data->Eof() ? data->First() : data->Next();
            }
        };
        auto refuse = [data, accepted](TPersistent*, bool& result) { result = data->RecNo() == accepted; };
        if (Band) {
            Band->OnDataSkip = handler;
            Band->OnDataFilter = refuse;
        } else {
            F.Page->OnDataSkip = handler;
            F.Page->OnDataFilter = refuse;
        }
    }
    // The run's error, empty when it raised none.
    QString Run()
    {
        try {
            F.Report->Run();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    }
    TReportFixture F;
    TMemDataSet* Items = nullptr;
    TZeqSubDataBand* Band = nullptr;
    QElapsedTimer Clock;
    bool HungUp = false;
};

} // namespace

// A timer's abort ends the loop, master and sub-data alike, long before the bound.
TEST(SkipLoops, AbortFromATimerEndsTheLoop)
{
    for (bool subData : {false, true}) {
        SCOPED_TRACE(subData);
        TShownErrorList shown;
        // 1000 skips that stay take 2 s before they give up: the abort comes first
        TEndlessSkip r(subData, TSkip::Stays, 2000);
        QTimer abort;
        abort.setSingleShot(true);
        QObject::connect(&abort, &QTimer::timeout, [&r] { r.F.Report->AbortReport(); });
        abort.start(200);
        EXPECT_EQ(r.Run(), QString());
        EXPECT_FALSE(r.HungUp);
        EXPECT_LT(r.Clock.elapsed(), 10000);
        EXPECT_FALSE(r.F.Report->Printing());
        EXPECT_TRUE(r.F.Report->RunProblems().isEmpty()) << r.F.Report->RunProblems().join(u'\n').toStdString();
    }
}

// A skip that goes nowhere, goes round its data, or a filter that refuses
// record after record while the skip never finishes, gives up: the run ends
// with its error.
TEST(SkipLoops, SkipGoingNowhereGivesUpWithAnError)
{
    struct Case {
        TSkip Skip;
        int Accepted;  // the one record the filter lets through, 0: none
        const char* Says;
    };
    const Case cases[] = {
        {TSkip::Stays, 0, "skips in a row left data set %1 on record"},
        {TSkip::AtEnd, 0, "data set %1 stays at its end"},
        // round the data set: back at its first record, which it has passed
        {TSkip::Cycles, 0, "goes back to record 1 of data set %1"},
        // and with one record let through, that record would print for ever
        {TSkip::Cycles, 2, "goes back to record 1 of data set %1"},
    };
    for (bool subData : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << subData << " " << int(c.Skip) << " " << c.Accepted);
            TShownErrorList shown;
            TEndlessSkip r(subData, c.Skip, 0, c.Accepted);
            const QString says = QString::fromLatin1(c.Says).replace(QStringLiteral("%1"), subData ? "ItemData" : "Data");
            const QString who = subData ? QStringLiteral("band Items") : QStringLiteral("page Page");
            const QString error = r.Run();
            EXPECT_FALSE(r.HungUp);
            EXPECT_TRUE(error.contains(says) && error.contains(who)) << error.toStdString();
            EXPECT_EQ(r.F.Report->RunProblems(), QStringList{error});
            EXPECT_EQ(shown.Messages, QStringList{error});
            EXPECT_FALSE(r.F.Report->Printing());
        }
}
