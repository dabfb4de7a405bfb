/*
 * Fills a FamilySeed in three ways: a fixed demo set, a numbered set of a wanted size, and records
 * read from a text file. The vectors are linked by ids alone, and nothing here checks that a
 * member's user or family exists. A family's master is stored twice, in its master field and as a
 * kind-1 member entry, so code that adds a family must add that entry too.
 */
#include "testing/peers/family/FamilySeed.h"

#include <fstream>
#include <sstream>

namespace {

// Adds the family together with its master's member entry, offline at first. Agency and limit keep
// the struct's defaults, 1 and 50.
void AddFamily(FamilySeed& s, uint32_t id, uint32_t area, uint32_t master, const char* name,
               const char* signature, const char* notice, bool autoAgree = false) {
    PeerFamily f;
    f.id = id;
    f.area = area;
    f.master = master;
    f.name = name;
    f.signature = signature;
    f.notice = notice;
    f.autoAgree = autoAgree;
    s.families.push_back(f);
    s.members.push_back({id, master, 1, false});
}

std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(s);
    while (std::getline(in, field, '|')) out.push_back(field);
    // getline yields nothing after a final separator: "a|b|" would give two fields instead of
    // three, and a record whose last text is empty would fail its count check.
    if (!s.empty() && s.back() == '|') out.push_back("");
    return out;
}

// Takes plain decimal digits only, no sign and no blanks. On failure out keeps its old value.
bool Number(const std::string& s, uint32_t& out) {
    // Ten digits are enough for 4294967295, and ten nines still fit in 64 bits, so v cannot
    // overflow before the range check.
    if (s.empty() || s.size() > 10) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    out = uint32_t(v);
    return true;
}

}  // namespace

FamilySeed FamilySeed::Default() {
    FamilySeed s;
    // The client checks the conditions against the user the hall gave it, and the hall's init
    // data carries the VIP level but no user level (the client's stays 0): a level condition
    // above 0 would refuse every player. VIP 1 is the demo's gate; 段誉 (VIP 0) does not pass it.
    s.condVip = 1;
    s.condLevel = 0;
    const struct { uint32_t id; const char* name; uint32_t vip, level; } users[] = {
        {10001, u8"小明", 3, 20},       {10002, u8"族长老王", 6, 45},  {10003, u8"阿珍", 2, 18},
        {10004, u8"风清扬", 5, 40},     {10005, u8"月下独酌", 4, 33},  {10006, u8"小龙女", 7, 50},
        {10007, u8"令狐冲", 3, 28},     {10008, u8"黄蓉", 6, 44},      {10009, u8"郭靖", 2, 25},
        {10010, u8"任盈盈", 1, 12},     {10011, u8"段誉", 0, 8},       {10012, u8"王语嫣", 4, 31},
    };
    for (const auto& u : users) s.users.push_back({u.id, u.name, u.vip, u.level});
    // Ids count up from 1 in call order, so family n sits at families[n - 1] and its master at
    // members[n - 1]. The index changes at the end rely on this.
    AddFamily(s, 1, 0, 10002, u8"龙腾四海", u8"团结一心，其利断金", u8"今晚八点家族赛，准时集合！", false);
    AddFamily(s, 2, 0, 10004, u8"华山论剑", u8"以武会友", u8"新人请先看群公告", false);
    AddFamily(s, 3, 0, 10006, u8"古墓派", u8"清心寡欲", u8"本周活跃奖励已发放", true);
    AddFamily(s, 4, 0, 10008, u8"桃花岛", u8"落英缤纷", u8"欢迎加入桃花岛", false);
    AddFamily(s, 5, 0, 10012, u8"琅嬛福地", u8"读书万卷", u8"周末一起开黑", false);
    AddFamily(s, 6, 0, 20001, u8"逍遥派", u8"逍遥自在", u8"族长不在线时请留言", false);
    AddFamily(s, 7, 0, 20002, u8"明教", u8"熊熊圣火", u8"招募活跃族人", false);
    AddFamily(s, 8, 0, 20003, u8"丐帮", u8"天下第一大帮", u8"打狗棒法练起来", false);
    AddFamily(s, 9, 1, 20004, u8"天龙寺", u8"另一地区的家族", u8"", false);
    s.users.push_back({20001, u8"无崖子", 5, 60});
    s.users.push_back({20002, u8"张无忌", 6, 55});
    s.users.push_back({20003, u8"洪七公", 4, 58});
    s.users.push_back({20004, u8"枯荣大师", 3, 70});
    s.members.push_back({1, 10003, 0, true});
    s.members.push_back({1, 10005, 0, true});
    s.members.push_back({1, 10007, 0, false});
    s.members.push_back({1, 10009, 0, true});
    s.members.push_back({1, 10010, 0, false});
    s.members.push_back({1, 10011, 0, false});
    // User 10112, added below, because 10012 is already the master of family 5.
    s.members.push_back({2, 10012 + 100, 0, false});
    s.users.push_back({10112, u8"岳不群", 2, 30});
    s.members[0].online = true;   // the master of family 1 shows online
    s.families[5].limit = 1;      // 逍遥派 is full
    return s;
}

FamilySeed FamilySeed::Generate(uint32_t families, uint32_t members, uint32_t area, uint32_t agency) {
    FamilySeed s;
    s.condVip = 0;
    s.condLevel = 0;
    for (uint32_t i = 1; i <= families; ++i) {
        PeerFamily f;
        f.id = i;
        f.area = area;
        f.agency = agency;
        // When members are wanted, user 1 is family 1's master and gets its user and member
        // entries in the second loop, so the check below skips them here. With members 0, family 1
        // gets 100001.
        f.master = i == 1 && members > 0 ? 1 : 100000 + i;
        f.name = u8"家族" + std::to_string(i);
        f.signature = u8"签名" + std::to_string(i);
        f.notice = u8"公告" + std::to_string(i);
        f.limit = i == 1 ? members + 50 : 50;
        s.families.push_back(f);
        if (f.master != 1) {
            s.users.push_back({f.master, u8"族长" + std::to_string(i), 1, 10});
            s.members.push_back({i, f.master, 1, false});
        }
    }
    for (uint32_t u = 1; u <= members && families > 0; ++u) {
        // Values cycle with the id: VIP 0 to 7, level 1 to 60, every third user online. User 5 has
        // VIP 5 and level 6 and is offline.
        s.users.push_back({u, u8"族人" + std::to_string(u), u % 8, 1 + u % 60});
        s.members.push_back({1, u, u == 1 ? 1u : 0u, u % 3 == 0});
    }
    return s;
}

// Builds a local seed and assigns it to out only after the last line, so a failed load leaves out
// as it was. error may be null.
bool FamilySeed::Load(const std::string& path, FamilySeed& out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    FamilySeed s;
    std::string line;
    int number = 0;
    // Captures number by reference, so the message names the line being read, as in "path:2:
    // reason".
    auto fail = [&](const char* why) {
        if (error) *error = path + ":" + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        // Without a space the whole line is the kind and the field list is empty, so the count
        // checks refuse the record.
        const std::string kind = line.substr(0, space);
        const std::vector<std::string> f = Split(space == std::string::npos ? "" : line.substr(space + 1));
        if (kind == "user") {
            PeerUser u;
            if (f.size() != 4 || !Number(f[0], u.id) || !Number(f[2], u.vip) || !Number(f[3], u.level))
                return fail("user needs id|name|vip|level");
            u.name = f[1];
            s.users.push_back(u);
        } else if (kind == "family") {
            PeerFamily fam;
            uint32_t autoAgree = 0;
            if (f.size() != 9 || !Number(f[0], fam.id) || !Number(f[1], fam.area) || !Number(f[2], fam.agency) ||
                !Number(f[3], fam.master) || !Number(f[7], autoAgree) || !Number(f[8], fam.limit))
                return fail("family needs id|area|agency|master|name|signature|notice|auto-agree|limit");
            fam.name = f[4];
            fam.signature = f[5];
            fam.notice = f[6];
            fam.autoAgree = autoAgree != 0;
            s.families.push_back(fam);
            s.members.push_back({fam.id, fam.master, 1, false});
        } else if (kind == "member") {
            PeerMember m;
            uint32_t online = 0;
            if (f.size() != 3 || !Number(f[0], m.group) || !Number(f[1], m.user) || !Number(f[2], online))
                return fail("member needs group|user|online");
            m.online = online != 0;
            bool isMaster = false;
            // A pair already listed only gets its online flag updated; isMaster is set for any
            // such pair, not just the master's. Only earlier records are searched, so a master's
            // member line must follow its family line.
            for (PeerMember& known : s.members) {
                if (known.group == m.group && known.user == m.user) {
                    known.online = m.online;
                    isMaster = true;
                }
            }
            if (!isMaster) s.members.push_back(m);
        } else if (kind == "conditions") {
            if (f.size() != 2 || !Number(f[0], s.condVip) || !Number(f[1], s.condLevel))
                return fail("conditions needs vip|level");
        } else {
            return fail("unknown record");
        }
    }
    out = s;
    return true;
}
