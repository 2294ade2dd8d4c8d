// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/apply_set_dialog.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/sets/map_set_plan.h"
#include "ui/text_decoding.h"
#include "ui/window_frame.h"

namespace vexim {

namespace {

// Shows what applying a map set would do to the game folder and asks the player to go ahead or
// cancel; nothing here moves a map or writes a note. OpenPlan() turns a finished plan into grouped
// rows, a map count and an offer to add tags, then opens the window. The one window serves plan
// after plan, so OpenPlan() sets again whatever the last plan left behind. The answer leaves as a
// signal, applyChosen or cancelChosen, and AddsSetNotes() tells whether the tags are wanted too.
// ShowWhatApplies() keeps the buttons in step with the plan and the check box.
constexpr QSize kMinimumSize(400, 340);
constexpr QSize kFirstSize(520, 460);

const QString kRightVersionMissing = QStringLiteral("the right version is missing");

// The length is passed along, so a zero byte inside the text does not cut it short.
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Where(MapSide side) {
  return side == GameSide ? QStringLiteral("in the game folder")
                          : QStringLiteral("in the backup folder");
}

// One group of the plan: a row that says what happens to the maps below it and how many they
// are. An empty group is left out, as it has nothing to say.
QTreeWidgetItem* AddGroup(QTreeWidget& tree, const char* name, const QString& title,
                          std::size_t count) {
  if (count == 0) {
    return nullptr;
  }
  // The tree owns the row from its construction on, and clear() deletes it with the rows below.
  // Being in the tree already is also what lets the row span its columns further down.
  auto* group = new QTreeWidgetItem(&tree);
  group->setText(0, QStringLiteral("%1 (%2)").arg(title).arg(count));
  // A fixed name for the group, which stays the same while the title shown changes with the count.
  group->setData(0, Qt::UserRole, QString::fromLatin1(name));
  group->setFirstColumnSpanned(true);
  QFont bold = tree.font();
  bold.setBold(true);
  group->setFont(0, bold);
  return group;
}

// `group` must not be null: the row is owned through it. Callers therefore add rows only to a
// group that AddGroup() made, which it does where the count is above zero.
void AddMap(QTreeWidgetItem* group, const QString& name, const QString& note) {
  auto* row = new QTreeWidgetItem(group);
  row->setText(0, name);
  row->setToolTip(0, name);
  row->setText(1, note);
  row->setToolTip(1, note);
}

}  // namespace

ApplySetDialog::ApplySetDialog(QWidget& owner) : Dialog(&owner) {
  setObjectName(QStringLiteral("ApplySetDialog"));
  setWindowTitle(QStringLiteral("Apply Map Set"));
  resize(kFirstSize);

  auto* layout = new QVBoxLayout(this);
  source_ = new QLabel(this);
  source_->setObjectName(QStringLiteral("SetSourceLabel"));
  source_->setWordWrap(true);
  // The set's name is shown as it is written; left to guess, the label could take a name with tags
  // in it for rich text.
  source_->setTextFormat(Qt::PlainText);
  source_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* planLabel = new QLabel(QStringLiteral("&What changes in the game folder:"), this);
  planLabel->setObjectName(QStringLiteral("SetPlanLabel"));
  plan_ = new QTreeWidget(this);
  plan_->setObjectName(QStringLiteral("SetPlanTree"));
  plan_->setAccessibleName(QStringLiteral("What changes in the game folder"));
  plan_->setHeaderLabels({QStringLiteral("Level name"), QStringLiteral("Note")});
  plan_->setSelectionMode(QAbstractItemView::SingleSelection);
  plan_->header()->setStretchLastSection(true);
  planLabel->setBuddy(plan_);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("SetCountLabel"));
  count_->setWordWrap(true);
  addNotes_ = new QCheckBox(QStringLiteral("Add the set's &tags and favourites to my maps"), this);
  addNotes_->setObjectName(QStringLiteral("AddSetNotesCheck"));
  addNotes_->setAccessibleName(QStringLiteral("Add the set's tags and favourites to my maps"));
  addNotes_->setChecked(true);
  // Hidden explicitly, so AddsSetNotes() says false until a plan brings notes to add.
  addNotes_->hide();
  apply_ = new QPushButton(QStringLiteral("&Apply"), this);
  apply_->setObjectName(QStringLiteral("ApplyButton"));
  apply_->setAccessibleName(QStringLiteral("Apply"));
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  cancel_->setAccessibleName(cancel_->text());
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(apply_);
  buttons->addWidget(cancel_);

  layout->addWidget(source_);
  layout->addWidget(planLabel);
  layout->addWidget(plan_, 1);
  layout->addWidget(count_);
  layout->addWidget(addNotes_);
  layout->addLayout(buttons);
  setTabOrder(plan_, addNotes_);
  setTabOrder(addNotes_, apply_);
  setTabOrder(apply_, cancel_);

  SetUpFrame(*this, {170, 100}, TitleButtons::kNoneResizable);
  // The larger of the two in each direction: a layout that needs 430 by 300 gives a minimum of 430
  // by 340.
  setMinimumSize(kMinimumSize.expandedTo(layout->minimumSize()));
  SetEscapeButton(cancel_);
  SetCloseButton(cancel_);
  connect(apply_, &QPushButton::clicked, this, &ApplySetDialog::onApplyClicked);
  connect(cancel_, &QPushButton::clicked, this, &ApplySetDialog::onCancelClicked);
  connect(addNotes_, &QCheckBox::toggled, this, &ApplySetDialog::ShowWhatApplies);
}

void ApplySetDialog::OpenPlan(const MapSetPlan& plan, const QString& source,
                              std::size_t mapsToNote) {
  // Both values go in by one arg() call. With two chained calls, a set name containing "%2" would
  // have the source put into it.
  source_->setText(QStringLiteral("Map set \"%1\", from %2").arg(FromUtf8(plan.setName), source));

  // A map of a set's name with other content stands in the plan more than once: where it goes
  // (or that it stays), among the other content, and as the set's map missing. The player reads
  // of it once, in the group that says what happens to it, told that it is another version.
  std::unordered_map<MapKey, MapSide> otherContent;
  // emplace() keeps the first entry of a key, so for a map with other content in both folders the
  // note under "Missing" names the side listed first.
  for (const SetPlanMap& map : plan.otherContent) {
    otherContent.emplace(map.key, map.side);
  }
  std::unordered_set<MapKey> named;
  for (const auto* moving : {&plan.goingOut, &plan.blocked, &plan.shelvedOut}) {
    for (const SetPlanMap& map : *moving) {
      named.insert(map.key);
    }
  }
  // A game folder's map of a set's name is the player's own version; the set's is in the backup
  // folder only where the plan found it there, held back behind this one.
  std::unordered_set<MapKey> fromShelf;
  for (const SetPlanMap& map : plan.fromShelf) {
    fromShelf.insert(map.key);
  }
  // The note for a map that goes out, is shelved or is blocked: empty unless its content differs
  // from the set's. The shelf is asked first, so a map listed in `fromShelf` gets that note
  // whatever `rightVersionMissing` says.
  const auto yours = [&](const SetPlanMap& map) {
    if (!otherContent.contains(map.key)) {
      return QString();
    }
    if (fromShelf.contains(map.key)) {
      return QStringLiteral("Your version; the set's comes from the versions shelf");
    }
    return map.rightVersionMissing
               ? QStringLiteral("Your version; the set's is in neither folder")
               : QStringLiteral("Your version; the set's stays in the backup folder");
  };
  // insert() both tests and records the key, so this must run before `others` is filled. A map in
  // `goingOut`, `otherContent` and `missing` is shown under "Go out" alone; one in the last two
  // only is shown under "Missing" and then skipped below. The lists point into `plan` and are used
  // only within this call.
  std::vector<const SetPlanMap*> missing;
  for (const SetPlanMap& map : plan.missing) {
    if (named.insert(map.key).second) {
      missing.push_back(&map);
    }
  }
  // Keys are not recorded here, so a map with other content in both folders gets a row for each.
  std::vector<const SetPlanMap*> others;
  for (const SetPlanMap& map : plan.otherContent) {
    if (!named.contains(map.key)) {
      others.push_back(&map);
    }
  }

  plan_->clear();
  if (QTreeWidgetItem* group =
          AddGroup(*plan_, "ComingIn", QStringLiteral("Come in from the backup folder"),
                   plan.comingIn.size())) {
    for (const SetPlanMap& map : plan.comingIn) {
      AddMap(group, DecodeLevelName(map.name), {});
    }
  }
  if (QTreeWidgetItem* group =
          AddGroup(*plan_, "FromShelf", QStringLiteral("Come in from the versions shelf"),
                   plan.fromShelf.size())) {
    for (const SetPlanMap& map : plan.fromShelf) {
      AddMap(group, DecodeLevelName(map.name), {});
    }
  }
  if (QTreeWidgetItem* group =
          AddGroup(*plan_, "GoingOut", QStringLiteral("Go out to the backup folder"),
                   plan.goingOut.size())) {
    for (const SetPlanMap& map : plan.goingOut) {
      AddMap(group, DecodeLevelName(map.name), yours(map));
    }
  }
  if (QTreeWidgetItem* group =
          AddGroup(*plan_, "ShelvedOut", QStringLiteral("Go onto the versions shelf"),
                   plan.shelvedOut.size())) {
    for (const SetPlanMap& map : plan.shelvedOut) {
      AddMap(group, DecodeLevelName(map.name), yours(map));
    }
  }
  if (QTreeWidgetItem* group = AddGroup(
          *plan_, "Missing", QStringLiteral("Missing from both folders"), missing.size())) {
    for (const SetPlanMap* map : missing) {
      const auto other = otherContent.find(map->key);
      // This name is read as UTF-8, like the set's own, and not through DecodeLevelName() as in
      // the other groups.
      AddMap(group, FromUtf8(map->name),
             other == otherContent.end()
                 ? QString()
                 : QStringLiteral("Another version is %1").arg(Where(other->second)));
    }
  }
  if (QTreeWidgetItem* group =
          AddGroup(*plan_, "OtherContent", QStringLiteral("Of a set's name, with other content"),
                   others.size())) {
    for (const SetPlanMap* map : others) {
      AddMap(group, DecodeLevelName(map->name),
             QStringLiteral("%1: %2").arg(Where(map->side), kRightVersionMissing));
    }
  }
  if (QTreeWidgetItem* group = AddGroup(
          *plan_, "Blocked", QStringLiteral("Stay: the backup folder holds a map of the same name"),
          plan.blocked.size())) {
    for (const SetPlanMap& map : plan.blocked) {
      AddMap(group, DecodeLevelName(map.name), yours(map));
    }
  }
  QTreeWidgetItem* staying =
      AddGroup(*plan_, "Staying", QStringLiteral("Stay in the game folder"), plan.staying.size());
  // `staying` is null only where the list is empty, and then the loop does not run.
  for (const SetPlanMap& map : plan.staying) {
    AddMap(staying, DecodeLevelName(map.name), {});
  }
  // Has to come before the folding below, which it would undo.
  plan_->expandAll();
  // Those that stay are the least news: folded away, a key opens them.
  if (staying != nullptr) {
    staying->setExpanded(false);
  }
  plan_->resizeColumnToContents(0);
  if (plan_->topLevelItemCount() > 0) {
    // Gives the arrow keys a row to start from without selecting it.
    plan_->setCurrentItem(plan_->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
  }

  const auto after = static_cast<qulonglong>(plan.gameMapsAfter);
  const auto limit = static_cast<qulonglong>(plan.mapLimit);
  QString count = QStringLiteral("The game folder will hold %1 of %2 maps.").arg(after).arg(limit);
  // A limit of 0 never counts as exceeded. The subtraction below is unsigned and is made only
  // where `after` is the larger: 70 maps with a limit of 64 give "6 more".
  const bool over = plan.mapLimit > 0 && after > limit;
  if (over) {
    count += QStringLiteral(" That is %1 more than the game offers.").arg(after - limit);
  }
  count_->setText(count);
  count_->setAccessibleName(count);
  QPalette palette = count_->palette();
  // The normal colour is taken from Text, as WindowText may still be red from the plan shown
  // before.
  palette.setColor(QPalette::WindowText, over ? QColor(Qt::red) : palette.color(QPalette::Text));
  count_->setPalette(palette);

  // Offered afresh for each set, checked: the tags came with the set to be taken.
  const QString notesText =
      mapsToNote == 1 ? QStringLiteral("Add the set's &tags and favourites to my maps (1 map)")
                      : QStringLiteral("Add the set's &tags and favourites to my maps (%1 maps)")
                            .arg(static_cast<qulonglong>(mapsToNote));
  addNotes_->setText(notesText);
  addNotes_->setAccessibleName(QString(notesText).remove(QLatin1Char('&')));
  addNotes_->setVisible(mapsToNote > 0);
  {
    // Without this, checking the box could call ShowWhatApplies() while `moves_` still belongs to
    // the last plan. It is called below, once both are set.
    const QSignalBlocker quiet(addNotes_);
    addNotes_->setChecked(true);
  }
  // Maps that stay, are blocked or are missing change nothing in the folder and do not count.
  moves_ = !plan.comingIn.empty() || !plan.goingOut.empty() || !plan.fromShelf.empty();
  ShowWhatApplies();
  // Worked out again after the check box was shown or hidden, since a hidden widget takes no room
  // in the layout.
  setMinimumSize(kMinimumSize.expandedTo(layout()->minimumSize()));
  Open();
  // Opened from another program (the file manager, the command line): the window takes the
  // keyboard, so that Return and Escape answer here.
  activateWindow();
  (apply_->isEnabled() ? apply_ : cancel_)->setFocus();
  // The red colour says nothing to a screen reader, so the warning is also raised as an alert,
  // after the window is opened.
  if (over) {
    QAccessibleEvent alert(count_, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
  }
}

bool ApplySetDialog::AddsSetNotes() const {
  // isHidden() looks at the box's own state, where isVisible() would also be false while the
  // window is closed. The answer is thus right both before Open() and for a receiver of
  // applyChosen that asks after Dismiss().
  return !addNotes_->isHidden() && addNotes_->isChecked();
}

// Runs for each new plan and whenever the box is toggled. With no map to move, clearing the box
// disables "Apply" and hands Return to "Cancel"; checking it again reverses both.
void ApplySetDialog::ShowWhatApplies() {
  // A set the game folder matches already, with nothing to add, has nothing to apply: Return
  // then closes the window.
  const bool changes = moves_ || AddsSetNotes();
  apply_->setEnabled(changes);
  QPushButton* chosen = changes ? apply_ : cancel_;
  (changes ? cancel_ : apply_)->setDefault(false);
  chosen->setDefault(true);
  SetReturnButton(chosen);
}

void ApplySetDialog::onApplyClicked() {
  // The window is dismissed before the signal goes out, so receivers do their work after it.
  Dismiss();
  emit applyChosen();
}

void ApplySetDialog::onCancelClicked() {
  Dismiss();
  emit cancelChosen();
}

}  // namespace vexim
