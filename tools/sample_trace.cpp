// The sample's trace: a comment, a label, a step counter and a two-armed conditions block at the
// start of the start event, so that a test play's debug window shows described, indented lines.
#include "tools/sample_parts.h"

#include "tests/support/iconv_ref.h"

using namespace gamefile;

void AddTraceCommands(Builder& b, Event& start) {
    Param steps = NumberParam(0, 9999);
    steps.name = IconvUtf8ToCp936("步数");
    b.Variable(1002, steps);
    const uint32_t comment = AddEventString(start, IconvUtf8ToCp936("示范游戏开始"));
    start.labelNames = {IconvUtf8ToCp936("开头")};

    std::vector<Command> trace;
    trace.emplace_back().code = 0x1070;  // comment
    trace.back().U32(4, comment);
    trace.emplace_back().code = 0x1062;  // label 0
    trace.back().U32(4, 0);
    Command add;  // variable 1002 += 1
    add.code = 0x1101;
    PutBytes(add.fields, 4, Ref(0, 0, 1002));
    add.U32(16, 0xFFFFFFFFu).U8(20, 0x81).U8(21, 0).U32(24, 1);
    trace.push_back(add);
    Command begin;
    begin.code = 0x2001;  // conditions block with two arms
    trace.push_back(begin);
    Command arm;  // the number is 1 or more
    arm.code = 0x2040;
    Bytes condition(40, 0);
    condition[0] = 0x24;
    PutU32(condition, 4, 1);
    PutBytes(condition, 16, Ref(0, 0, 1002));
    PutBytes(arm.fields, 4, condition);
    trace.push_back(arm);
    trace.emplace_back().code = 0x1070;
    trace.back().U32(4, comment);
    trace.emplace_back().code = 0x207F;  // otherwise
    trace.emplace_back().code = 0x20C0;  // end of the block
    start.commands.insert(start.commands.begin(), trace.begin(), trace.end());
}
