// What the stand-in family server knows: users, the families of each area and agency, their
// members, and the creation conditions. Texts are UTF-8, as the server sends them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PeerUser {
    uint32_t id = 0;
    std::string name;
    uint32_t vip = 0;
    uint32_t level = 1;
};

struct PeerFamily {
    uint32_t id = 0;
    uint32_t area = 0;
    uint32_t agency = 1;
    uint32_t master = 0;
    std::string name, signature, notice;
    bool autoAgree = false;
    uint32_t limit = 50;
};

struct PeerMember {
    uint32_t group = 0;
    uint32_t user = 0;
    uint32_t kind = 0;     // 1 for the master
    bool online = false;
};

struct FamilySeed {
    std::vector<PeerUser> users;
    std::vector<PeerFamily> families;
    std::vector<PeerMember> members;
    uint32_t condVip = 1;
    uint32_t condLevel = 0;

    // The demo's families (area 0 and 1, agency 1) with Chinese names, notices, online mixes and
    // named demo users: 10001 belongs to no family, 10002 is master of family 1, 10003 a member.
    static FamilySeed Default();
    // `families` families in area/agency, masters 100001..; family 1 also holds users 1..members
    // (user 1 its master), so any of them logs in to a list of `members` members.
    static FamilySeed Generate(uint32_t families, uint32_t members, uint32_t area = 0, uint32_t agency = 1);
    // A text file, one record a line, fields separated by '|', '#' starts a comment:
    //   user id|name|vip|level
    //   family id|area|agency|master|name|signature|notice|auto-agree 0/1|member limit
    //   member group|user|online 0/1       (the family's master is its kind-1 member)
    //   conditions vip|level
    // False with a reason naming the line on a malformed record.
    static bool Load(const std::string& path, FamilySeed& out, std::string* error);
};
