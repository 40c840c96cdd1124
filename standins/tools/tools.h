// The stand-in tools, one function each; the program's own file name says
// which one runs (tool_main.cpp).
#pragma once

#include "standins/tools/call_record.h"

namespace standin {

int RunMysql(CallRecord& call);
int RunMysqldump(CallRecord& call);
int RunMysqladmin(CallRecord& call);
int RunHtpasswd(CallRecord& call);
int RunNet(CallRecord& call);
int RunSc(CallRecord& call);
int RunGrant(CallRecord& call);

}  // namespace standin
