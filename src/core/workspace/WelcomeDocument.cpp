/*
 * Supplies the fixed Markdown text that a fresh workspace opens with.
 */
#include "core/workspace/WelcomeDocument.h"

#include <QStringList>

namespace tarnel::WelcomeDocument {

const QString& text() {
    // Built on the first call and shared afterwards, so the returned reference stays valid while
    // the program runs. The empty strings become blank lines. TabWorkspace::discardWelcomeTab()
    // compares a tab with this text character by character to tell whether it is still untouched.
    static const QString document =
        QStringList{
            QStringLiteral("# 欢迎使用 Tarnel"),
            QString(),
            QStringLiteral("原生 macOS Markdown 写作工具。"),
            QString(),
            QStringLiteral("## 功能"),
            QString(),
            QStringLiteral("- 多标签页编写、打开、保存 `.md` 文件"),
            QStringLiteral("- 插入或粘贴图片，自动生成 Markdown 地址"),
            QStringLiteral("- 任务列表 `- [ ]` / `- [x]` 预览可勾选"),
            QStringLiteral("- 设置 DeepSeek API，使用 **AI 补全** 续写"),
            QString(),
            QStringLiteral("## 任务列表示例"),
            QString(),
            QStringLiteral("- [ ] 写下一篇文档"),
            QStringLiteral("- [x] 打开 Tarnel"),
            QStringLiteral("- [ ] 配置 DeepSeek"),
            QString(),
            QStringLiteral("开始写作吧。可直接 `⌘V` 粘贴截图。"),
        }
            .join(u'\n');
    return document;
}

} // namespace tarnel::WelcomeDocument
