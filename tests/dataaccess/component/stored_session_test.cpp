// The session a component is bound to travels with a stored form when it is a session of the
// form: a data source, a transaction and a connection read back bound to the form's session.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ComponentStreams.h"
#include "DA_ComponentSession.h"
#include "DA_Connection.h"
#include "DA_DataSource.h"
#include "DA_Transaction.h"

namespace {

TEST(StoredSession, AComponentBoundToASessionOfTheFormIsReadBackBoundToIt) {
  struct TCase {
    const char* What;
    std::function<TDA_Component*(TComponent*)> Make;
  } Cases[] = {
      {"a data source", [](TComponent* F) -> TDA_Component* { return new TDA_DataSource(F); }},
      {"a transaction", [](TComponent* F) -> TDA_Component* { return new TDA_Transaction(F); }},
      {"a connection", [](TComponent* F) -> TDA_Component* { return new TDA_Connection(F); }},
  };
  RegisterComponentClass<TComponent>();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TMemoryStream S;
    {
      TComponent Form(nullptr);
      Form.SetName(u"Form1");
      auto* Sess = new TDA_Session(&Form);
      Sess->SetName(u"Sess");
      TDA_Component* Subject = C.Make(&Form);
      Subject->SetName(u"Subject");
      Subject->SetSession(Sess);
      ASSERT_EQ(Subject->DA_Session(), Sess);
      TWriter(&S).WriteRootComponent(&Form);
    }
    S.SetPosition(0);
    TComponent Form(nullptr);
    Form.SetName(u"Form1");
    TReader(&S).ReadRootComponent(&Form);
    auto* Subject = dynamic_cast<TDA_Component*>(Form.FindComponent(u"Subject"));
    ASSERT_NE(Subject, nullptr);
    EXPECT_EQ(Subject->DA_Session(), Form.FindComponent(u"Sess"));
  }
  UnRegisterClass(TComponent::StaticClass());
}

}  // namespace
