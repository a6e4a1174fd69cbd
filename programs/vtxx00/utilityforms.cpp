// The key utilities' forms (see utilityforms.h).
#include "programs/vtxx00/utilityforms.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/qt_text.h"
#include "programs/vtxx00/lib/keyindex.h"

void FillHeaderFacts(QWidget* panel, const std::vector<std::pair<std::string, std::string>>& facts) {
  delete panel->layout();
  for (QObject* child : panel->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(5, 5, 5, 2);
  grid->setVerticalSpacing(0);
  const int rows = 4;
  const QColor captionColour = QApplication::palette().color(QPalette::ToolTipText);
  for (size_t i = 0; i < facts.size(); ++i) {
    auto* caption = new QLabel(platform::FromCp1252(facts[i].first), panel);
    caption->setObjectName("lblCaption" + QString::number(i));
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette p = caption->palette();
    p.setColor(QPalette::WindowText, captionColour);
    caption->setPalette(p);
    auto* value = new QLabel(platform::FromCp1252(facts[i].second), panel);
    value->setObjectName("lblValue" + QString::number(i));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    p = value->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    value->setPalette(p);
    const int row = static_cast<int>(i) % rows, column = static_cast<int>(i) / rows * 2;
    grid->addWidget(caption, row, column);
    grid->addWidget(value, row, column + 1);
  }
}

TfrmDeleteRecords::TfrmDeleteRecords(tKeyClass& index, QWidget* owner) : QDialog(owner), index_(index) {
  setObjectName("frmDeleteRecords");
  setWindowTitle("Delete Records from File");
  setModal(true);
  resize(696, 480);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  facts_ = new QWidget(this);
  facts_->setObjectName("pnlTechnicalInformation");
  facts_->setMinimumHeight(73);
  FillHeaderFacts(facts_, index_.HeaderFacts());
  column->addWidget(facts_);
  list_ = new QListWidget(this);
  list_->setObjectName("lstKeys");
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setFont(owner ? owner->font() : font());
  tKeyList keys;
  index_.LoadKeyList(keys);
  for (size_t i = 0; i < keys.Size(); ++i) {
    auto* item = new QListWidgetItem(platform::FromCp1252(keys.Texts[i]), list_);
    item->setData(Qt::UserRole, keys.Nodes[i]);
  }
  list_->setSortingEnabled(true);
  list_->sortItems();
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { ButtonClick(); });
  column->addWidget(list_, 1);
  auto* tools = new QWidget(this);
  tools->setObjectName("pnlTechnicalInformationToolBar");
  tools->setFixedHeight(41);
  auto* row = new QHBoxLayout(tools);
  row->setContentsMargins(5, 0, 5, 0);
  status_ = new QLabel(platform::FromCp1252(index_.DataFileName()), tools);
  status_->setObjectName("lblTechnicalInformation");
  button_ = new QPushButton("Delete selected keys", tools);
  button_->setObjectName("btnDelete");
  button_->setAutoDefault(false);
  connect(button_, &QPushButton::clicked, this, [this] { ButtonClick(); });
  row->addWidget(status_, 1);
  row->addWidget(button_);
  column->addWidget(tools);
}

void TfrmDeleteRecords::ButtonClick() {
  if (!selected_) SelectKeys();
  else DeleteRecords();
}

void TfrmDeleteRecords::SelectKeys() {
  if (list_->selectedItems().isEmpty()) return;
  for (int i = list_->count(); i-- > 0;)
    if (!list_->item(i)->isSelected()) delete list_->takeItem(i);
  selected_ = true;
  button_->setText("Delete Records");
}

void TfrmDeleteRecords::DeleteRecords() {
  if (list_->count() == 0) return;
  std::vector<int32_t> nodes;
  for (int i = 0; i < list_->count(); ++i) nodes.push_back(list_->item(i)->data(Qt::UserRole).toInt());
  const int32_t before = index_.KeyCount();
  // All or nothing: the key index checks every node before it marks one,
  // and reports "Delete operation was unsuccessful" itself.
  if (index_.DeleteNodes(nodes)) deleted_ = before - index_.KeyCount();
  accept();
}
