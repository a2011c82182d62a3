// Every English text of the shipped game built by the real text library with the game's own
// fonts: a text-library error would end the game at the text's first draw, and markup the
// library does not know would be traced and drawn as nothing.
#include <string>
#include <vector>

#include "game/scripts/util/localized_keys.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/GameHarness.h"

using ksl::Value;

namespace menutest {
namespace {

class ShippedTextBuild : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
        UseShippedGame();
    }
};

TEST_F(ShippedTextBuild, EveryEnglishTextBuildsWithoutAnErrorOrAnUnknownTag)
{
    gametest::Recorder& log = ReplaceBuiltin("show_debug_message");
    std::vector<std::string> failed;
    int built = 0;
    EXPECT_EQ(Run(1,
                  [&](ksl::Frame& c, int) {
                      const Value texts = Get(Value(obj::game_obj), "localized");
                      const Value names = ksl::variable_struct_get_names(c, texts);
                      log.calls.clear();
                      for (int i = 0; i < names.length(); ++i) {
                          const Value name = names[i];
                          const Value text = ksl::variable_struct_get(c, texts, name);
                          ksl::Try(
                              c,
                              [&] {
                                  const Value element = Call(c, "lettering", text);
                                  ksl::CallValue(c, Get(element, "build"), element.object(), 0, nullptr);
                                  ++built;
                              },
                              [&](const Value& e) { failed.push_back(name.str() + ": " + Get(e, "message").str()); });
                          for (const gametest::RecordedCall& call : log.calls)
                              failed.push_back(name.str() + ": " + call.args.at(0));
                          log.calls.clear();
                      }
                  }),
              0);
    EXPECT_EQ(built, int(std::size(localization::kLocalizedKeys))) << "every key of the file, each built";
    EXPECT_TRUE(failed.empty()) << failed.size() << " texts failed, first " << failed.front();
}

}  // namespace
}  // namespace menutest
