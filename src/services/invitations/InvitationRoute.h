#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "platform/AppError.h"
#include "services/invitations/InvitationLink.h"

// How the join sheet must use an invitation.
enum class InvitationRoute { freshJoin, joinWithLocalData, replaceKey, refuseOtherServer, refuseOtherTeacher };

// Asks the root view to present the invitation join sheet; every request has its own id.
struct InvitationSheetRequest
{
    QUuid id;
    InvitationLink link;
    InvitationRoute mode = InvitationRoute::freshJoin;
};

// What the server says about an invitation code before it is used.
struct InvitationPreview
{
    QString schoolName;
    QString teacherId;
    QString teacherFirstName;
    QString teacherLastName;
    QString expiry;
};

QB_DECLARE_ERROR(InvitationClientError, AppError)

// The server's invitation script, reached under a web root.
class InvitationPreviewer
{
public:
    virtual ~InvitationPreviewer() = default;
    // Throws InvitationClientError (or another AppError) with a French message.
    virtual QCoro::Task<InvitationPreview> preview(QUrl webRoot, QString code) = 0;
};
