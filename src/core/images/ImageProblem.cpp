/*
 * Words an image problem for the status line; only the unreadable case names the image.
 */
#include "core/images/ImageProblem.h"

namespace tarnel {

QString ImageProblem::message() const {
    switch (kind) {
    case Kind::TooLarge:
        return QStringLiteral("图片过大，无法粘贴");
    case Kind::Unreadable:
        break;
    }
    return QStringLiteral("图片无法读取：") + name + QStringLiteral("（数据不完整或格式不支持）");
}

} // namespace tarnel
