#include "language.h"

namespace mirel {

const std::string GAME_TITLE = "모라벨";
const std::string GAME_SUBTITLE = "늘어선 것들의 규칙을 보고 다음에 올 것을 골라 보세요.";
const std::string PAPER_BASIS = "계열 추론(모라벨) 훈련 \u00b7 관련 연구를 참고했습니다";

const std::string LICENSE_TEXT =
    "모라벨 안내\n"
    "\n"
    "연구 힌트\n"
    "- 늘어선 것들 사이의 규칙을 알아내는 능력을 추론이라고 합니다.\n"
    "- 대규모 연구에서 추론 훈련이 일상생활 수행을 지켜 주는 것과 이어졌다는 보고가 있습니다.\n"
    "- 숫자, 요일, 계절, 달처럼 생활에서 늘 쓰는 순서를 소재로 삼았습니다.\n"
    "\n"
    "조작 방법\n"
    "- 몇 가지가 규칙에 따라 늘어서 있고 마지막에 물음표가 있습니다.\n"
    "- 물음표 자리에 올 것을 골라 누르세요.\n"
    "- 앞 단계는 하나씩 늘어나는 규칙이고,\n"
    "  뒤 단계는 둘씩 건너뛰거나 거꾸로 가는 규칙도 나옵니다.\n"
    "- 시간 제한이 없습니다.\n"
    "\n"
    "이 게임은 인지 훈련을 돕는 도구이며, 치매를 진단하거나 치료하지 않습니다.\n"
    "특정 기관의 검사나 프로그램과는 관련이 없습니다.\n"
    "자세한 참고 연구는 함께 들어 있는 RESEARCH_BASIS.md 에 적어 두었습니다.\n";

const std::map<std::string, std::string, std::less<>> TRANSLATIONS = {
    {"press_space", "화면을 눌러 시작하세요"},
    {"controls", "늘어선 것들의 규칙을 보고 다음에 올 것을 골라 보세요."},
    {"level", "단계"},
    {"question", "문항"},
    {"score", "점수"},
    {"study_hint", "연구 힌트"},
    {"paper_basis", PAPER_BASIS},
    {"study_now", "잠시 살펴보세요."},
    {"study_continue", "화면을 누르거나 스페이스를 누르세요."},
    {"complete", "단계를 마쳤습니다."},
    {"all_complete", "모든 단계를 마쳤습니다."},
    {"next_level", "화면을 누르면 다음 단계로 갑니다."},
    {"menu", "화면을 누르면 처음 화면으로 돌아갑니다."},
    {"press_i", "I: 게임 안내"},
    {"license_title", "게임 안내"},
    {"press_esc", "ESC 또는 화면 터치로 처음 화면으로 돌아갑니다."},
    {"pick_answer", "물음표 자리에 올 것을 골라 주세요."},
    {"correct", "맞았습니다."},
    {"wrong", "규칙을 다시 살펴보세요."},
};

std::string LanguageManager::get_text(std::string_view key) const {
  const auto it = TRANSLATIONS.find(key);
  return it == TRANSLATIONS.end() ? std::string(key) : it->second;
}

}  // namespace mirel
