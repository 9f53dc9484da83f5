#pragma once
// A form under a headless form designer with reports dropped on it: each
// report makes its page and the page its five main bands through posted
// messages, as in the designer.
#include "designer/PageMan.h"
#include "designer/ZeqReg.h"
#include "platform/design/DesignHost.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <type_traits>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace dcoretest {

using namespace kiv;

struct TDesigned {
    TDesigned()
    {
        ClearDesignRegistry();
        Register();
        Form = new TForm(nullptr);
        Form->SetName(QStringLiteral("Designed"));
        Host = std::make_unique<TDesignHost>(Form);
        Page = AddReport(QStringLiteral("Report"));
    }
    ~TDesigned()
    {
        Host.reset();
        if (Form)
            Form->Free();
        Application().ProcessMessages();
        ClearDesignRegistry();
    }
    TDesigned(const TDesigned&) = delete;
    TDesigned& operator=(const TDesigned&) = delete;

    // A report on the form; its page.
    TZeqGrouppage* AddReport(const QString& name)
    {
        auto report = new TZeqReport(Form);
        report->SetName(name);
        report->SetParent(Form);
        Application().ProcessMessages();  // the page
        Application().ProcessMessages();  // its bands
        EXPECT_FALSE(report->Pages().empty());
        return report->Pages().empty() ? nullptr : dynamic_cast<TZeqGrouppage*>(report->Pages().front());
    }

    // The page's band manager, made the way a double click makes it.
    TZeqPageManager* Manager()
    {
        if (!Page->PageManager())
            GetComponentEditor(Page, Host.get());
        return dynamic_cast<TZeqPageManager*>(Page->PageManager());
    }

    template <typename T> T* Make(const QString& name, TWinControl* parent)
    {
        auto c = new T(Form);
        c->SetName(name);
        if constexpr (std::is_base_of_v<TControl, T>)
            if (parent)
                c->SetParent(parent);
        return c;
    }

    TForm* Form = nullptr;
    std::unique_ptr<TDesignHost> Host;
    TZeqGrouppage* Page = nullptr;
};

// The names of a page's bands in print order.
inline QStringList BandNames(const TZeqPage* page)
{
    QStringList names;
    for (const TZeqBand* b : page->Bands())
        names << b->Name();
    return names;
}

// Records the questions the dialog service is asked and answers them.
struct TAsked {
    explicit TAsked(int answer = IDYES)
        : Scope([this, answer](TDialogRequest& r) {
              Texts << r.Text;
              Captions << r.Caption;
              return answer;
          })
    {
    }
    QStringList Texts;
    QStringList Captions;
    TScopedDialogAnswerer Scope;
};

} // namespace dcoretest
