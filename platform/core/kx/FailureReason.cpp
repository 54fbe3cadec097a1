/*
 * Turns error numbers from the system, the Excel exchange library and SQLite into one short
 * Chinese sentence each. The *Sentence functions pick the sentence from a switch. The *Reason
 * functions pass that sentence, with the source's own text, to WithSystemText, which appends the
 * text in full-width brackets. XlsReason hands its read and write failures to ErrnoReason when
 * errno was set, so those messages carry the system text too.
 */
#include "kx/FailureReason.h"

#include "kx/AtomicFile.h"

#include <cerrno>

namespace kx {

namespace {

// An empty text adds no brackets, so the sentence stands alone.
std::string WithSystemText(std::string_view sentence, std::string_view text) {
    std::string out(sentence);
    if (!text.empty()) {
        out += "（";
        out += text;
        out += "）";
    }
    return out;
}

// SQLite's primary result codes (sqlite3.h), kept here so that kxcore needs no SQLite.
enum SqliteCode {
    kSqliteError = 1,
    kSqlitePerm = 3,
    kSqliteBusy = 5,
    kSqliteLocked = 6,
    kSqliteNoMem = 7,
    kSqliteReadOnly = 8,
    kSqliteIoErr = 10,
    kSqliteCorrupt = 11,
    kSqliteFull = 13,
    kSqliteCantOpen = 14,
    kSqliteTooBig = 18,
    kSqliteAuth = 23,
    kSqliteNotADb = 26,
};

} // namespace

std::string_view ErrnoSentence(int error) {
    switch (error) {
    case 0:
        return {};
    case ENOSPC:
    // A used-up disk quota reads the same as a full disk.
    case EDQUOT:
        return "磁盘空间不足";
    case EACCES:
    case EPERM:
        return "没有访问权限";
    case EROFS:
        return "文件系统是只读的";
    case EFBIG:
        return "文件太大，超过了允许的大小";
    case ENOENT:
        return "文件或文件夹不存在";
    case ENOTDIR:
        return "路径中有一项不是文件夹";
    case EISDIR:
        return "这是一个文件夹，不是文件";
    case EINVAL:
        return "不是普通文件";
    case EEXIST:
        return "文件已存在";
    case EBUSY:
    case ETXTBSY:
        return "正被其他程序使用";
    case ETIMEDOUT:
        return "正被其他程序使用，等待超时";
    case EAGAIN:
        return "暂时无法使用，请稍后再试";
    case EIO:
        return "读写磁盘时出错";
    case ENAMETOOLONG:
        return "文件名太长";
    case ELOOP:
        return "符号链接过多";
    case EMFILE:
    case ENFILE:
        return "打开的文件太多";
    case ENOMEM:
        return "内存不足";
    case EXDEV:
        return "不能跨磁盘改名";
    case ENOTEMPTY:
        return "文件夹不是空的";
    case ENXIO:
    case ENODEV:
        return "设备不存在";
    case ESTALE:
        return "网络文件已失效";
    case ENOLCK:
        return "无法给文件加锁";
    case EBADF:
        return "文件没有打开";
    // Any errno not listed above still gives a nonempty, generic sentence.
    default:
        return "系统错误";
    }
}

std::string ErrnoReason(int error) {
    // This check comes before SystemErrorText is called, so success gives an empty string rather
    // than a bracketed text.
    if (error == 0)
        return {};
    return WithSystemText(ErrnoSentence(error), SystemErrorText(error));
}

std::string XlsReason(int status, int error) {
    switch (status) {
    case 0:
        return {};
    case 2:
        // For status 2, and 7 below, a nonzero errno gives the system's reason; an errno of zero
        // falls back to a fixed sentence.
        return error != 0 ? ErrnoReason(error) : "无法打开或读取文件";
    case 3:
        return "不是Excel 97-2003工作簿";
    case 4:
        return "是较早版本的Excel文件，无法读取";
    case 5:
        return "工作簿已加密";
    case 6:
        return "工作簿已损坏，或大于256 MiB";
    case 7:
        return error != 0 ? ErrnoReason(error) : "无法写入文件";
    case 8:
        // Reuses the errno sentence, so out-of-memory wording matches file failures.
        return std::string(ErrnoSentence(ENOMEM)) + "或Excel交换库内部错误";
    default:
        // An unknown status keeps its number in the text: 42 gives "Excel交换库出错（42）".
        return "Excel交换库出错（" + std::to_string(status) + "）";
    }
}

std::string_view SqliteSentence(int code) {
    // Extended result codes keep the primary code in the low byte. For example, 266 & 0xFF is 10,
    // which gives the I/O error sentence.
    switch (code & 0xFF) {
    case kSqliteBusy:
    case kSqliteLocked:
        return "打印记录数据库正被其他程序使用，请稍后再试";
    case kSqliteFull:
        return "磁盘空间不足，无法写入打印记录数据库";
    case kSqliteReadOnly:
        return "打印记录数据库是只读的，无法写入";
    case kSqlitePerm:
    case kSqliteAuth:
        return "没有访问打印记录数据库的权限";
    case kSqliteCantOpen:
        return "无法打开打印记录数据库";
    case kSqliteIoErr:
        return "读写打印记录数据库时出错";
    case kSqliteCorrupt:
    case kSqliteNotADb:
        return "打印记录数据库已损坏";
    case kSqliteNoMem:
        return "内存不足";
    case kSqliteTooBig:
        return "数据太长，打印记录数据库无法保存";
    case kSqliteError:
    default:
        return "打印记录数据库操作失败";
    }
}

std::string SqliteReason(int code, std::string_view sqliteText) {
    return WithSystemText(SqliteSentence(code), sqliteText);
}

} // namespace kx
