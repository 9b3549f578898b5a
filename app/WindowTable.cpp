// The windows of the menus and toolbar, by name. The report windows of
// reports/ are not listed here: each registers itself where it is defined
// (REPORT_WINDOW, reports/windows/ReportWindow.h).
#include "WindowTable.h"
#include "DictionaryWindows.h"
#include "DocumentViewer.h"
#include "Frmczyqx.h"
#include "PersonCards.h"
#include "frmCZYWH.h"
#include "frmMMXG.h"
#include "frmXTCS.h"
#include "frmczrz.h"
#include "frmdbbf.h"
#include "frmGDS.h"
#include "frmTQ.h"
#include "frmXL.h"
#include "frmYYZ.h"
#include "frmYHSZ.h"
#include "frmDBSZ.h"
#include "frmYHDAGL.h"
#include "frmCBGL.h"
#include "frmXHGL.h"
#include "frmXLTQ.h"
#include "frmZXYHQD.h"
#include "frmCHDBQD.h"
#include "frmpq.h"
#include "frmDataInit.h"
#include "frmDGdatainit.h"
#include "frmYHCB.h"
#include "frmCBJLR.h"
#include "frmcskp.h"
#include "frmyhkp.h"
#include "InspectionRecordBook.h"
#include "frmJLCX.h"
#include "frmJLLR.h"
#include "frmzdybb.h"
#include "frmYKBZ.h"
#include "frmSH.h"
#include "frmDFJS.h"
#include "frmDFSQ.h"
#include "frmZBCB.h"
#include "frmYJFLR.h"
#include "frmYJFCZ.h"
#include "repYJFYC.h"
#include "frmdfjsqd.h"
#include "RepDFTZT.h"
#include "frmDFTZD.h"
#include "frmZSJZ.h"
#include "frmSQQF.h"
#include "frmDFCX.h"
#include "WindowRegistry.h"

// Enters the window class W in the registry under a name. The class is a template argument because
// the registry is handed a way to make the window, not a window: registering builds nothing, so
// the whole table can be entered before the login. W needs a constructor that can be called
// without arguments.
template <typename W>
static void window(const char* name)
{
    // Each call of the lambda makes another W with new, and nothing here keeps or deletes it, so
    // its lifetime is settled by whoever calls the factory or by the window itself. The lambda
    // captures nothing, so it does not depend on `name` outliving this call.
    WindowRegistry::add(QString::fromUtf8(name), [] { return new W(); });
}

// To add a window, include its header and give it a line here. The compiler checks the class but
// not the string beside it: a misspelt string still compiles and enters the window under a name
// that nobody asks for. Each string repeats its class name exactly, capitals included.
void registerWindows()
{
    // 系统管理
    window<frmCZYWH>("frmCZYWH");
    window<frmMMXG>("frmMMXG");
    window<Frmczyqx>("Frmczyqx");
    window<frmczrz>("frmczrz");
    window<frmdbbf>("frmdbbf");
    window<frmdbhf>("frmdbhf");
    // The accessory panel's reference documents
    window<frmyygk>("frmyygk");
    window<frmywgc>("frmywgc");
    window<frmsfzn>("frmsfzn");
    window<frmzcfg>("frmzcfg");
    window<frmaqgl>("frmaqgl");
    // 基础信息录入
    window<frmGDS>("frmGDS");
    window<frmYYZ>("frmYYZ");
    window<frmXL>("frmXL");
    window<frmTQ>("frmTQ");
    window<frmpq>("frmpq");
    // The capital F belongs to the class name, as in Frmczyqx and FrmCDG, while the neighbours
    // begin with a small f.
    window<Frmzg>("Frmzg");
    window<FrmCDG>("FrmCDG");
    window<frmDFBZWH>("frmDFBZWH");
    window<frmJJXMWH>("frmJJXMWH");
    window<frmDJJJFSWH>("frmDJJJFSWH");
    window<frmDBXHWH>("frmDBXHWH");
    window<frmBYQXHWH>("frmBYQXHWH");
    window<frmGLYSWH>("frmGLYSWH");
    window<frmBSSC>("frmBSSC");
    window<frmGDBS>("frmGDBS");
    window<frmXTCS>("frmXTCS");
    // 业扩报装
    window<frmYKBZ>("frmYKBZ");
    window<frmYHSZ>("frmYHSZ");
    window<frmDBSZ>("frmDBSZ");
    window<frmYHDAGL>("frmYHDAGL");
    window<frmXHGL>("frmXHGL");
    window<frmCBGL>("frmCBGL");
    window<frmHBGL>("frmHBGL");
    window<frmZXYHQD>("frmZXYHQD");
    window<frmCHDBQD>("frmCHDBQD");
    window<frmyhkp>("frmyhkp");
    window<frmcskp>("frmcskp");
    window<frmXLTQ>("frmXLTQ");
    // 电费管理
    window<frmDataInit>("frmDataInit");
    window<frmZBCB>("frmZBCB");
    window<frmYHCB>("frmYHCB");
    window<frmCBJLR>("frmCBJLR");
    window<frmSH>("frmSH");
    window<frmDFJS>("frmDFJS");
    window<frmYJFLR>("frmYJFLR");
    window<frmZSJZ>("frmZSJZ");
    window<frmDFTZD>("frmDFTZD");
    window<RepDFTZT>("RepDFTZT");
    window<frmDFSQ>("frmDFSQ");
    window<frmSQQF>("frmSQQF");
    window<frmdfjsqd>("frmdfjsqd");
    window<frmYJFCZ>("frmYJFCZ");
    window<frmDFCX>("frmDFCX");
    window<frmzdybb>("frmzdybb");
    window<frmDGdatainit>("frmDGdatainit");
    // 计量管理
    window<frmJLLR>("frmJLLR");
    window<frmJLCX>("frmJLCX");
    // 用电监察
    window<frmWZQD>("frmWZQD");
    window<frmdlccjl>("frmdlccjl");
    window<frmaqjxjl>("frmaqjxjl");
    window<frmsgjl>("frmsgjl");
    window<frmgzjl>("frmgzjl");
    // 统计报表 (and reports/windows/)
    window<repYJFYC>("repYJFYC");
}
