// The sample's messages: the player's name and a number variable filled in, an icon and a symbol
// inline, a sound effect and a pause, a message continued by the next one, and one of two pages.
#include <string>
#include <vector>

#include "tests/support/gamefile_builder.h"
#include "tools/sample_parts.h"
#include "tests/support/iconv_ref.h"

gamefile::Command SampleMessageCommand(uint32_t id, uint32_t flags) {
    gamefile::Command c;
    c.code = 0x1001;
    c.U32(4, id).U32(8, flags);
    c.U8(12, 0).U8(13, 2).U8(14, 0).U8(15, 2);  // colour row 0, font code 2, left, speed 2
    c.U32(16, 0xFFFFFFFFu);                      // no speaker
    return c;
}

void AddSampleMessages(gamefile::Builder& b, gamefile::Event& start) {
    b.PlayerParam(0, gamefile::StringParam(20, IconvUtf8ToCp936("小林")));
    b.Variable(1001, gamefile::NumberParam(0, 999, 3));
    std::string twoPages;
    for (int i = 1; i <= 20; ++i)
        twoPages += (i > 1 ? "\r\n" : "") + IconvUtf8ToCp936("第" + std::to_string(i) + "行：长的消息分成两页。");
    const std::vector<std::string> texts = {
        IconvUtf8ToCp936("你好，$P[0]！今天是第$N[1]天。$X[12]$X[0]\\A\\|好，我们开始吧。"),
        IconvUtf8ToCp936("这句话没有结束，"),
        IconvUtf8ToCp936("下一句在同一页上接着显示。"),
        twoPages,
    };
    std::vector<uint32_t> id;
    for (const std::string& t : texts) id.push_back(AddEventString(start, t));
    start.commands.push_back(SampleMessageCommand(id[0], 0));
    start.commands.push_back(SampleMessageCommand(id[1], 1));  // continued by the next message
    start.commands.push_back(SampleMessageCommand(id[2], 0));
    start.commands.push_back(SampleMessageCommand(id[3], 0));
}
