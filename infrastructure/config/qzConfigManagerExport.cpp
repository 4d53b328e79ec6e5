#include "infrastructure/config/qzConfigManager.h"
#include "infrastructure/config/qzConfigManagerPrivate.h"

#include "foundation/qzDateTime.h"
#include "foundation/qzFiles.h"
#include "foundation/qzMD5.h"
#include "foundation/qzStrings.h"
#include "foundation/qzTypes.h"
#include "infrastructure/cipher/qzCipher.h"
#include "infrastructure/cipher/qzScriptTools.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/XMLDoc.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <vector>

namespace {


// Everything one export writes a node with.
struct TNodeWriter {
    TqzConfigManager& Manager;
    bool SubNodes;
    TCharEncodeType Encoding;
    const TProgressCallBackProc& CallBack;
    const TStringList* ValidProperties;
    bool PWProtectScripts;
    QByteArray ScriptPassword;
    bool IncludeChangeInfos;
    bool V12;
    // List the child nodes and the values of a node whose id is known, as GetChildNodes and
    // GetNodeProperties do.
    std::function<bool(const TIdType& Id, const QString& Key, TConfigNodes& Children)> ListChildren;
    std::function<bool(const TIdType& Id, const QString& Key, TProperties& Values)> ListValues;

    // Version 1.2 writes UTF-8 as its bytes taken for characters of the ANSI code page.
    QString Converted(const QString& Text) const
    {
        if (Encoding == qzCE_UTF16)
            return Text;
        return AnsiToUnicode(Text.toUtf8());
    }

    void LockScripts(TProperties& Properties) const
    {
        const int script = TqzConfigManager::GetPropertyIdByName(QStringLiteral("Script"), Properties);
        if (script < 0 || Properties[script].Value.ToString().isEmpty())
            return;
        TqzConfigManager::DeletePropertyValueByName(QStringLiteral("ScriptBackup"), Properties);
        const int secured = TqzConfigManager::GetPropertyIdByName(QStringLiteral("Secured"), Properties);
        bool isSecured = false;
        if (secured >= 0) {
            try {
                isSecured = Properties[secured].Value.ToBool();
            } catch (...) {
                isSecured = false;
            }
        }
        if (isSecured)
            return;
        const int at = TqzConfigManager::GetPropertyIdByName(QStringLiteral("Script"), Properties);
        const QByteArray locked = TqzScriptTools::LockScript(
            UnicodeToAnsi(Properties[at].Value.ToString()), TqzMD5::GetMD5FromString(ScriptPassword));
        Properties[at].Value = Variant(AnsiToUnicode(locked));
        Manager.SetPropertyValueByName(QStringLiteral("Secured"), Variant(true), Properties);
    }

    void WriteProperty(const TProperty& P, const IXMLNode& Parent) const
    {
        const IXMLNode element = Parent.AddChild(QStringLiteral("Property"));
        const bool binary = UpperCaseW(P.DataType) == u"BINARY";
        if (V12) {
            element.SetAttribute(QStringLiteral("Name"), Converted(P.Name));
            element.SetAttribute(QStringLiteral("DataType"), QString(P.DataType));
            if (TqzTypes::GetVarTypeFromStr(P.DataType, 13) == varDate)
                element.SetText(QString::fromLatin1(
                    TqzDateTime::DateTimeToTimeStampStr(P.Value.Deref().ToDate(), false)));
            else if (binary)
                element.SetText(Converted(P.Value.ToString()));
            else
                element.SetText(Converted(TqzTypes::VarToStrExt(P.Value)));
            return;
        }
        element.SetAttribute(QStringLiteral("Name"), P.Name);
        element.SetAttribute(QStringLiteral("DataType"), QString(P.DataType));
        if (IncludeChangeInfos && !P.User.isEmpty()) {
            element.SetAttribute(QStringLiteral("User"), P.User);
            element.SetAttribute(QStringLiteral("Date"), FormatDateTime(qzcfg::DocumentDateFormat, P.Changed));
        }
        if (binary) {
            const QByteArray bytes = TqzBase64::Base64ToStr(P.Value.ToString().toLatin1());
            if (!bytes.isEmpty()) {
                element.SetAttribute(QStringLiteral("Compressed"), true);
                element.SetText(
                    QString::fromLatin1(TqzBase64::StrToBase64(TqzStrings::CompressString(bytes), false)));
            }
            return;
        }
        element.SetText(TqzTypes::VarToStrExt(P.Value));
    }

    // The node's values into Current; a node below the exported one is read by its id.
    void WriteValues(const QString& Key, const TIdType& Id, const IXMLNode& Current) const
    {
        if (ValidProperties)
            Current.SetAttribute(QStringLiteral("Complete"), false);
        TProperties properties;
        const bool listed = Id.isEmpty() ? Manager.GetNodeProperties(Key, properties, true, false, false,
                                QString(), QByteArray(), false, true, false)
                                         : ListValues(Id, Key, properties);
        if (!listed)
            return;
        if (PWProtectScripts && UpperCaseW(Key).startsWith(QStringLiteral("TEVRA/SCRIPTS/")))
            LockScripts(properties);
        for (const TProperty& p : properties) {
            if (ValidProperties && ValidProperties->IndexOf(p.Name) < 0)
                continue;
            WriteProperty(p, Current);
        }
    }

    // The node of Key with its values into Content, and with SubNodes its subtree depth first, every
    // node's values before its children. The walk keeps its own stack, so that a deep tree cannot
    // exhaust the call stack, and stops on a node among its own ancestors (rows that loop back).
    void Write(const QString& Key, const IXMLNode& Content) const
    {
        if (CallBack)
            CallBack(TqzConfigManager::Convert2VisKey(Key));
        WriteValues(Key, TIdType(), Content);
        if (!SubNodes)
            return;
        TConfigNodes children;
        TIdType rootId;
        if (Manager.GetChildNodes(Key, children, true))
            rootId = Manager.GetParentTreeId(Key, false);
        qzcfg::WalkSubtree(rootId, std::move(children), Content,
            [&](const TConfigNode& Node, const IXMLNode& Parent, int, TConfigNodes& Children) {
                if (CallBack)
                    CallBack(TqzConfigManager::Convert2VisKey(Node.Key));
                // A node without a name writes its values into its parent's element.
                IXMLNode element = Parent;
                if (!Node.Name.isEmpty()) {
                    element = Parent.AddChild(QStringLiteral("Node"));
                    element.SetAttribute(QStringLiteral("Name"), Node.Name);
                }
                WriteValues(Node.Key, Node.Id, element);
                ListChildren(Node.Id, Node.Key, Children);
                return element;
            });
    }
};

} // namespace

bool TqzConfigManager::Export(const QString& RootKey, const QString& FileName, bool SubNodes, bool AsPackage,
    const QString& PackageName, const QString& PackageVersion, const QString& InfoText, bool OverwritePackage,
    TCharEncodeType Encoding, const TProgressCallBackProc& CallBack, const TStringList* ValidProperties,
    TqzPackageDescriptionType InfoTextType, bool PWProtectScripts, const QByteArray& ScriptPassword,
    bool IncludeChangeInfos, const QString& ReleaseRequired, TqzExportFormatVersion FormatVersion)
{
    return Guarded(false, [&] {
        const QString key = PrepareKey(RootKey);
        const TIdType packageId = TqzStrings::CreateId();
        const QString date = FormatDateTime(qzcfg::DocumentDateFormat, Now());

        const QFileInfo target(FileName);
        const QString folder = target.absolutePath();
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            throw Exception(QStringLiteral("cannot create the folder ") + folder);
        const QString fileName = folder + u'/' + target.completeBaseName() + QStringLiteral(".xml");

        // The old file is never deleted first: the new document replaces it only once it is
        // written in full, so a failed export leaves it whole.
        const bool exists = QFileInfo::exists(fileName);
        const bool addToPackage = exists && AsPackage && !OverwritePackage;
        IXMLDocument doc;
        IXMLNode root;
        if (addToPackage) {
            doc = LoadXMLDocument(fileName);
            root = doc.DocumentElement();
            if (!root)
                throw Exception(QStringLiteral("file ") + fileName + QStringLiteral(" holds no document"));
        } else {
            doc = NewXMLDocument();
            doc.SetEncoding(Encoding == qzCE_UTF16 ? QStringLiteral("UTF-16") : QStringLiteral("UTF-8"));
            root = doc.AddChild(QStringLiteral("t4Document"));
            const TqzExportFormatVersion version
                = FormatVersion == qzEFV_Unknown ? qzEFV_V1_5 : FormatVersion;
            root.SetAttribute(QStringLiteral("FormatVersion"), GetExportFormatVersionStr(version));
            root.SetAttribute(
                QStringLiteral("Type"), AsPackage ? QStringLiteral("Package") : QStringLiteral("Default"));
            if (AsPackage) {
                root.SetAttribute(QStringLiteral("PackageName"), PackageName);
                root.SetAttribute(QStringLiteral("PackageVersion"), PackageVersion);
                root.SetAttribute(QStringLiteral("PackageDate"), date);
                root.SetAttribute(QStringLiteral("PackageId"), QString(packageId));
                // Guards the header against damage, not against forgery.
                const QByteArray hash
                    = TqzMD5::GetMD5FromString((PackageName + PackageVersion + packageId + date).toUtf8());
                root.SetAttribute(QStringLiteral("Hash"), QString::fromLatin1(hash));
                root.SetAttribute(QStringLiteral("ReleaseRequired"), ReleaseRequired);
            }
            if (!InfoText.isEmpty()) {
                const IXMLNode info = root.AddChild(QStringLiteral("Info"));
                info.SetAttribute(QStringLiteral("Contains"), GetPackageDescriptionTypeStr(InfoTextType));
                info.SetText(InfoText);
            }
        }

        const IXMLNode content = root.AddChild(QStringLiteral("Content"));
        content.SetAttribute(QStringLiteral("RootNode"), Convert2VisKey(key));
        // Its texts keep CR as a character reference, so the import takes their line breaks as
        // they are; contents without the mark had their CR LF turned into LF by the reader.
        content.SetAttribute(QStringLiteral("LineBreaks"), QStringLiteral("Exact"));
        const TNodeWriter writer { *this, SubNodes, Encoding, CallBack, ValidProperties, PWProtectScripts,
            ScriptPassword, IncludeChangeInfos, FormatVersion == qzEFV_V1_2,
            [this](const TIdType& Id, const QString& Key, TConfigNodes& Children) {
                return ListChildNodes(Id, Key, Children);
            },
            [this](const TIdType& Id, const QString& Key, TProperties& Values) {
                return ListNodeValues(Id, Key, Values);
            } };
        writer.Write(key, content);

        // XML readers turn a CR of a text into LF; as a character reference it stays. Only texts
        // hold a CR here: attribute values are written with references already.
        QByteArray bytes = doc.SaveToBytes();
        bytes.replace('\r', "&#13;");
        if (Encoding == qzCE_UTF16 && !addToPackage) {
            // The XML layer writes UTF-8; the document asked for UTF-16 is stored little-endian
            // with a byte-order mark.
            QString text = QString::fromUtf8(bytes);
            const qsizetype end = text.indexOf(QStringLiteral("?>"));
            const qsizetype at = text.indexOf(QStringLiteral("encoding=\"UTF-8\""));
            if (at >= 0 && at < end)
                text.replace(at, 16, QStringLiteral("encoding=\"UTF-16\""));
            bytes = QByteArray("\xff\xfe", 2);
            bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        }
        // Written through a temporary file renamed over the target.
        if (!TqzFiles::SaveStringToFile(fileName, bytes, false, false, QByteArray()))
            throw Exception(QStringLiteral("cannot write the file ") + fileName);
        SetMessage(QString());
        return true;
    });
}

TqzConfigManager::TBackupWriter TqzConfigManager::DefaultBackupWriter()
{
    return [](TqzConfigManager& Manager, const QString& Key, const QString& FileName, bool WithChildNodes,
               QString& Error) {
        const bool done
            = Manager.Export(Key, FileName, WithChildNodes, false, QString(), QString(), QString(), false,
                qzCE_UTF8, {}, nullptr, qzPDT_PlainText, false, QByteArray(), false, QString(), qzEFV_V1_5);
        if (!done)
            Error = Manager.Message();
        return done;
    };
}
