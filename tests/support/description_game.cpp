/*
 * Fills one builder with parameters, characters, events and name lists chosen for their edge
 * cases: empty names, long names and double-byte characters at awkward positions. Texts are
 * written here in UTF-8 and turned into CP936 before they are stored.
 */
#include "tests/support/description_game.h"

#include "tests/support/iconv_ref.h"

using namespace gamefile;

const std::string kDescriptionLongMessage = std::string(127, 'm') + "中" + "tail";

Builder DescriptionGame() {
    auto G = [](const std::string& utf8) { return IconvUtf8ToCp936(utf8); };
    Builder b;
    b.Sys().startDate = Date(2001, 4, 1);
    b.Sys().endDate = Date(2002, 4, 1);
    Param hp = NumberParam(0, 100);
    hp.name = G("HP");
    Param unnamed = NumberParam(0, 100);
    Param longName = NumberParam(0, 100);
    // The lead byte is appended raw, because converting valid UTF-8 cannot yield half a character.
    // The name is 600 bytes long.
    longName.name = std::string(599, 'n') + "\xD6";  // ends in a lone lead byte
    b.Variable(1000, hp).Variable(1001, unnamed).Variable(1002, longName);
    Param birthday = DateParam();
    birthday.name = G("生日");
    b.Variable(3000, birthday);
    Param player = StringParam(20);
    player.name = G("姓名");
    b.PlayerParam(2, player);
    Param affection = NumberParam(0, 999);
    affection.name = G("好感度");
    b.CharParam(16, affection);
    Character misaki, empty, longer;
    misaki.name = G("美咲");
    longer.name = std::string(299, 'x') + G("中");  // the character takes bytes 299-300
    b.AddCharacter(0, misaki).AddCharacter(1, empty).AddCharacter(2, longer);
    Expression smile;  // expression 0 of character 0
    b.AddExpression(0, smile);
    View standing;     // view 0: character 0 composed
    b.AddView(0, standing);
    Event start, second;
    start.name = G("开始");
    start.strings = {G(kDescriptionLongMessage), G("第一行\r\n第二行"), "", G("是")};
    // The two middle labels are unnamed, while the first and last have names.
    start.labelNames = {G("开头"), "", "", G("结尾")};
    b.AddEvent(0, start).AddEvent(1, second);
    // The character in the third name is 0x81 0x5C in CP936: its second byte equals a backslash,
    // so a bytewise search for the last separator would cut it in two. The others cover a name
    // without folder or extension and one with two dots.
    b.FileNames({"\\Bgd\\room.png", "\\Bgm\\theme.mid", G("\\Picture\\乗.bmp"), "noext", "\\Se\\a.b.wav"});
    b.ConditionStrings({G("甲")});
    return b;
}
