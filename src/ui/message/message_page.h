/*
 * Declares the upgrade-request screen and the options it is built with. The page is given an
 * ApiService and a SocketClient, and other code can follow its progress through read-only
 * accessors over its private state. Loading, uploading and sending are coroutines that can span
 * several turns of the event loop, while the render methods are plain calls that finish before
 * they return. Loading, sending and uploading have separate flags, so the state can describe more
 * than one of them at a time.
 */
#pragma once

#include "data/models/message_records.h"
#include "data/upload/oss_upload.h"
#include "data/upload/picture_loader.h"
#include "ui/message/image_picker.h"
#include "wire/util/listener_remover.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

namespace pq {

class ApiService;
class ConversationList;
class PqAppBar;
class PqSpinner;
class SocketClient;

// The fields have defaults, so a page can be built without passing options. The page holds its own
// copy in _options, and changing the caller's struct afterwards has no effect on it.
struct MessagePageOptions {
  // Chooses pictures; none: the platform file picker (pickImages).
  std::function<QCoro::Task<std::vector<PickedImage>>(QWidget *)> pickImages;
  OssUploadOptions upload;
  PictureLoaderOptions pictures;
  std::chrono::milliseconds scrollDuration{300};
};

// "我要升级": the upgrade guide, the user's conversations with the operators
// (with their unread replies), the one shown as chat bubbles, and a bar to
// write a request or a follow-up with up to nine pictures. An operator's
// reply pushed while the screen is open is loaded at once.
class MessagePage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxPictures = 9;
  static constexpr int kAttachmentSize = 64;

  MessagePage(ApiService &api, SocketClient &client, MessagePageOptions options = {},
              QWidget *parent = nullptr);
  ~MessagePage() override;

  bool isLoading() const { return _loading; }
  const QString &errorText() const { return _errorText; }
  std::optional<std::int64_t> questionsId() const { return _questionsId; }
  const std::optional<MessageDetail> &detail() const { return _detail; }
  const std::vector<MessageSummary> &conversations() const { return _conversations; }
  const QStringList &attachedPictures() const { return _attached; }
  bool isSending() const { return _sending; }
  bool isUploading() const { return _uploading; }
  QPlainTextEdit *input() const { return _input; }
  ConversationList *conversationList() const { return _list; }
  PictureLoader &pictures() const { return *_pictures; }
  QString inputHint() const;

  // A suspended coroutine does not keep the page alive. Code that runs after a co_await has to
  // know that the page still exists before it touches a member.
  QCoro::Task<void> _loadData();
  QCoro::Task<void> _pickAndUpload();
  QCoro::Task<void> _send();
  void _removeAttachment(int index);
  void _openPreview(const QString &path);
  void _chooseConversation(std::int64_t questionsId);

 private:
  QWidget *_buildGuide();
  QWidget *_buildInputBar();
  void _renderConversation();
  void _renderAttachments();
  void _renderInputState();
  void _scrollToEnd();

  // Held by reference and not owned: the service must outlive the page.
  ApiService &_api;
  MessagePageOptions _options;
  OssUploader *_uploader;
  PictureLoader *_pictures;
  ListenerRemover _pushListener;

  bool _loading = true;
  int _loadGeneration = 0;
  QString _errorText;
  std::vector<MessageSummary> _conversations;
  std::optional<std::int64_t> _questionsId;
  std::optional<MessageDetail> _detail;
  bool _sending = false;
  bool _uploading = false;
  QStringList _attached;

  // These pointers have no initial value, except _messages, so the constructor must set them
  // before anything reads them.
  PqAppBar *_bar;
  ConversationList *_list;
  QLabel *_listEmpty;
  QStackedWidget *_conversationStack;
  QWidget *_loadingView;
  QWidget *_errorView;
  QWidget *_emptyView;
  QScrollArea *_scroll;
  QWidget *_messages = nullptr;
  QWidget *_attachmentStrip;
  QHBoxLayout *_attachmentRow;
  QToolButton *_pictureButton;
  PqSpinner *_pictureSpinner;
  QPlainTextEdit *_input;
  QToolButton *_sendButton;
  PqSpinner *_sendSpinner;
};

}  // namespace pq
