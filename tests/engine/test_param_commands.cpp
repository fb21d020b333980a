// The seven parameter commands run by the interpreter: each reaches the operation of its type with
// the target and operation parts of its record, wherever the record lies in its event.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "engine/interpreter.h"
#include "engine/param_commands.h"
#include "engine/task.h"
#include "foundation/gamedate.h"
#include "gamedata/param.h"
#include "gamedata/param_ops.h"
#include "tests/support/event_builder.h"
#include "tests/support/frame_driver.h"

using namespace gamefile;

namespace {

// Builds a game whose event 0 holds a series of parameter commands, runs that event for one frame
// and reads the changed variables back through the getters of their types. The helpers assemble
// records byte by byte, and CommandGame strings them together, on request behind a record that
// shifts all later ones off their alignment. The fixture installs the text hook for string
// operands and puts the earlier hooks back afterwards. A second test skips the interpreter and
// calls the handlers directly with a record that is too short and with null.
Bytes VarRef12(uint32_t n) { return Ref(0, 0, n); }

// A parameter command: target variable, operation, operand kind, parts and 12 operand bytes.
Command ParamCommand(uint16_t code, uint32_t target, uint8_t op, uint8_t kind, uint8_t targetPart, const Bytes& operand) {
    Command c;
    c.code = code;
    // The zero bytes at 4 and 5 and the two all-ones words mirror the PARAMREF the test later
    // reads with, so the command and the getter name the same variable.
    c.U8(4, 0).U8(5, 0).U32(8, target).U32(12, 0xFFFFFFFFu).U32(16, 0xFFFFFFFFu);
    c.U8(20, op).U8(21, kind).U8(22, targetPart).U8(23, 0);
    // The operand field has a fixed width: a 4-byte constant gets 8 zero bytes appended, so every
    // record built here has the same layout whatever its operand kind.
    Bytes o = operand;
    o.resize(12);
    PutBytes(c.fields, 24, o);
    return c;
}
Bytes U32Bytes(uint32_t v) {
    Bytes b(4, 0);
    PutU32(b, 0, v);
    return b;
}

// The string list of one event, as an item of the event-string block.
Bytes EventStringItem(const std::vector<std::string>& texts) {
    Bytes body;
    for (const std::string& t : texts) PutBytes(body, body.size(), StringItem(t));
    Bytes item(8, 0);
    // The stored size counts the 8 header bytes as well as the strings, so the body has to be
    // complete before the header can be filled in.
    PutU32(item, 0, static_cast<uint32_t>(8 + body.size()));
    PutU32(item, 4, static_cast<uint32_t>(texts.size()));
    PutBytes(item, 8, body);
    return item;
}

// The hooks are global, so the previous set is kept in the fixture and restored before the base
// class takes the engine down.
class ParamCommandTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_previous = SetParamOpHooks(PARAMOPHOOKS{GetEvtString, nullptr, nullptr});
    }
    void TearDown() override {
        SetParamOpHooks(m_previous);
        EngineTest::TearDown();
    }

private:
    PARAMOPHOOKS m_previous{};
};

// Each target starts with a value that differs from the one expected after the event, so a command
// that does nothing fails its check. Both variants hold the same commands and differ only in where
// the records lie.
Builder CommandGame(bool unaligned) {
    Builder b = evb::TrailGame();
    b.Variable(5, SwitchParam(1));
    b.Variable(6, SwitchParam(0));
    b.Variable(2000, StringParam(131, "old"));
    b.Variable(2001, StringParam(131, "copied"));
    b.Variable(2002, StringParam(131, ""));
    b.Variable(3000, DateParam(Date(2001, 4, 30)));
    b.Variable(3100, TimeParam(Time(8, 0)));
    b.Variable(3200, CounterParam(TSU_DAY, 1, 0, Date(2001, 4, 1)));
    b.Variable(3300, MemoParam("memo"));
    b.Variable(3301, MemoParam("from another memo"));
    evb::Seq s;
    if (unaligned) {
        // A comment two bytes longer than its table size leaves every later record unaligned.
        Command c = evb::Comment();
        c.size = 10;
        s << c;
    }
    // Some commands name a part of their target: part 3 of the date is the day, so adding 1 to 30
    // April must carry into 1 May, and part 1 of the counter is its span count. The closing number
    // operation touches a variable of its own, which shows that the interpreter got past all the
    // commands before it.
    s << ParamCommand(0x1100, 6, PARAMOP_SET, PARAMOPND_PARAM, 0, VarRef12(5))
      << ParamCommand(0x1101, evb::kTrailVar, PARAMOP_ADD, PARAMOPND_CONST, 0, U32Bytes(7))
      << ParamCommand(0x1102, 2000, PARAMOP_SET, PARAMOPND_PARAM, 0, VarRef12(2001))
      << ParamCommand(0x1102, 2002, PARAMOP_SET, PARAMOPND_CONST, 0, U32Bytes(1))
      << ParamCommand(0x1103, 3000, PARAMOP_ADD, PARAMOPND_CONST, 3, U32Bytes(1))
      << ParamCommand(0x1104, 3100, PARAMOP_SET, PARAMOPND_CONST, 0, U32Bytes(Time(21, 45)))
      << ParamCommand(0x1105, 3200, PARAMOP_SET, PARAMOPND_CONST, 1, U32Bytes(9))
      << ParamCommand(0x1107, 3300, PARAMOP_SET, PARAMOPND_PARAM, 0, VarRef12(3301))
      << evb::NumberOp(evb::kCounterVar, 0x81, 1);
    b.AddEvent(0, evb::Plain(s));
    RawBlock strings;
    strings.count = 1;
    // String indexes count from zero: the constant operand 1 of the command on variable 2002 picks
    // the second text. The first one is there to expose an index that is off by one.
    strings.bytes = EventStringItem({"zero", "the event's own text"});
    b.Block(kBlockEventStrings, strings);
    return b;
}

TEST_F(ParamCommandTest, EachCommandReachesItsOperationWhereverItsRecordLies) {
    for (bool unaligned : {false, true}) {
        SCOPED_TRACE(unaligned ? "unaligned records" : "aligned records");
        // The framework has already run SetUp when the body starts, so each pass tears down first
        // and then loads its game into a fresh engine.
        TearDown();
        SetUp();
        ASSERT_EQ(Load(CommandGame(unaligned)), 1);
        driver.StartMainEvent(0);
        ASSERT_TRUE(driver.RunFrame());
        EXPECT_EQ(Number(evb::kCounterVar), 1);  // the event ran to its end in the frame
        const auto var = [](uint32_t n) { return PARAMREF{0, 0, 0, n, 0xFFFFFFFFu, 0xFFFFFFFFu}; };
        const PARAMREF sw = var(6), str = var(2000), own = var(2002), date = var(3000), time = var(3100),
                       counter = var(3200), memo = var(3300);
        EXPECT_EQ(GetSwitchParam(&sw), 1);
        EXPECT_EQ(Number(evb::kTrailVar), 7);
        EXPECT_STREQ(GetStringParam(&str), "copied");
        EXPECT_STREQ(GetStringParam(&own), "the event's own text");
        EXPECT_EQ(GetDateParam(&date)->dwDate, Date(2001, 5, 1));
        EXPECT_EQ(GetTimeParam(&time)->wTime, Time(21, 45));
        EXPECT_EQ(GetCounterParam(&counter)->span.byCount, 9);
        EXPECT_STREQ(GetMemoParamText(&memo), "from another memo");
        EXPECT_EQ(BoxCount(), 0u);
    }
}

TEST_F(ParamCommandTest, HandlersGoOnAndIgnoreRecordsTooShortForTheirParts) {
    ASSERT_EQ(Load(CommandGame(false)), 1);
    using Handler = int (*)(const uint8_t*);
    const Handler handlers[] = {CmdSwitchParam, CmdNumberParam, CmdStringParam, CmdDateParam,
                                CmdTimeParam,   CmdCounterParam, CmdMemoParam};
    // A record that claims 8 bytes: nothing past them is read.
    alignas(4) uint8_t shortRecord[8] = {0x01, 0x11, 8, 0, 0, 0, 0, 0};
    // Every handler gets the same record, although its first two bytes, low byte first, form the
    // number command's code 0x1101. The loaded game gives a stray write a real variable to land
    // in, hence the check on the trail variable below.
    for (Handler h : handlers) {
        EXPECT_EQ(h(shortRecord), EVRET_NEXT);
        EXPECT_EQ(h(nullptr), EVRET_NEXT);
    }
    EXPECT_EQ(Number(evb::kTrailVar), 0);
}

}  // namespace
