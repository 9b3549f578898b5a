// The windows of the menus and toolbar, by name. A window that is not built
// yet stands here as a placeholder with its caption; building it replaces the
// placeholder line with the window's class.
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
#include "InspectionRecordBook.h"
#include "frmJLCX.h"
#include "frmJLLR.h"
#include "frmzdybb.h"
#include "frmYKBZ.h"
#include "frmSH.h"
#include "frmDFJS.h"
#include "frmDFSQ.h"
#include "frmZBCB.h"
#include "frmZSJZ.h"
#include "frmSQQF.h"
#include "frmDFCX.h"
#include "WindowRegistry.h"

template <typename W>
static void window(const char* name)
{
    WindowRegistry::add(QString::fromUtf8(name), [] { return new W(); });
}

static void placeholder(const char* name, const char* caption)
{
    WindowRegistry::addPlaceholder(QString::fromUtf8(name), QString::fromUtf8(caption));
}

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
    placeholder("frmyhkp", "用户卡片打印");
    placeholder("frmcskp", "用电抄算卡片");
    window<frmXLTQ>("frmXLTQ");
    // 电费管理
    window<frmDataInit>("frmDataInit");
    window<frmZBCB>("frmZBCB");
    window<frmYHCB>("frmYHCB");
    placeholder("frmCBJLR", "抄表器管理");
    window<frmSH>("frmSH");
    window<frmDFJS>("frmDFJS");
    placeholder("frmYJFLR", "预交费录入");
    window<frmZSJZ>("frmZSJZ");
    placeholder("frmDFTZD", "打印电费通知单(单户)");
    placeholder("RepDFTZT", "电费通知单");
    window<frmDFSQ>("frmDFSQ");
    window<frmSQQF>("frmSQQF");
    placeholder("frmdfjsqd", "电费结算清单");
    placeholder("frmYJFCZ", "预交费冲帐 ");
    window<frmDFCX>("frmDFCX");
    placeholder("frmqfqd", "欠费用户清单");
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
    // 统计报表
    placeholder("frmSCBB", "生成统计报表");
    placeholder("repYYSSRB", "营业实收明细表");
    placeholder("Repdfhstj", "电费回收统计");
    placeholder("REPdldftjb", "电量电费统计报表");
    placeholder("frmdfhz", "电费汇总表");
    placeholder("REPfgdjtj", "峰谷电量电费统计表");
    placeholder("RepXSTJB", "台区线损统计报表");
    placeholder("Repjttj", "按片区居民生活用电阶梯电价执行情况统计");
    placeholder("Repxskhtj", "单台变器线损考核统计表（农建/农改）");
    placeholder("repYJFYC", "预交费异常报表");
    placeholder("Repxzyh", "分月新装用户统计");
    placeholder("Repdlfx", "售电量累计分析表");
    placeholder("repXSFXTJT", "分期电量统计分析图");
    placeholder("repHYFLTJ", "行业用电分类统计表");
    placeholder("repGDYDLDF", "高低压电量电费报表");
}
