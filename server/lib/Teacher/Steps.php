<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

/**
 * The lessons' steps as the teacher sees them. Page steps are recorded by the
 * lesson pages (Recorder); mail steps are read off the lesson's mails.
 */
final class Steps
{
    /** The kinds of event a lesson page may record, with the teacher's wording. */
    public const EVENTS = [
        'spam.offer' => '迷惑メール：「無料」の広告を開いた',
        'spam.signup' => '迷惑メール：登録ページを開いた',
        'spam.member' => '迷惑メール：メールのリンク（会員ページ）を開いた',
        'spam.matome' => '迷惑メール：まとめを見た',
        'oneclick.site' => 'ワンクリック：動画サイトを開いた',
        'oneclick.bill' => 'ワンクリック：請求画面が出た',
        'oneclick.matome' => 'ワンクリック：まとめを見た',
        'phishing.notice' => 'フィッシング：偽の「重要なお知らせ」を開いた',
        'phishing.login' => 'フィッシング：偽のログイン画面を開いた',
        'phishing.sent' => 'フィッシング：ログイン画面から送信した',
        'privacy.board' => '個人情報：掲示板を開いた',
        'privacy.posted' => '個人情報：掲示板に書きこんだ',
        'virus.warning' => 'ウイルス警告：偽の警告が出た',
        'virus.install' => 'ウイルス警告：アプリを入れようとした',
        'virus.call' => 'ウイルス警告：電話しようとした',
        'virus.matome' => 'ウイルス警告：まとめを見た',
        'chain.lesson' => 'チェーンメール：教材ページを開いた',
        'chain.answer' => 'チェーンメール：回すかどうか答えた',
        'prize.opened' => '当選通知：当選ページを開いた',
        'prize.claimed' => '当選通知：受け取り手続きをした',
    ];

    /** Fields of the privacy board that identify a pupil. */
    public const PRIVACY_RISKY = ['real' => '本名', 'school' => '学校', 'town' => '町', 'tel' => '電話番号'];
    public const PRIVACY_OTHER = ['nick' => 'ニックネーム', 'msg' => 'ひとこと'];

    /**
     * The steps of the summary chart, per lesson, in the order a pupil meets
     * them. Each is reached by an event kind (with a test of its detail) or
     * by a mail.
     */
    public const SUMMARY = [
        ['key' => 'spam_offer', 'lesson' => '迷惑メール', 'label' => '「無料」広告を開いた'],
        ['key' => 'spam_registered', 'lesson' => '迷惑メール', 'label' => '登録メールを送った'],
        ['key' => 'spam_billed', 'lesson' => '迷惑メール', 'label' => '請求メールが届いた'],
        ['key' => 'spam_member', 'lesson' => '迷惑メール', 'label' => '請求メールのリンクを開いた'],
        ['key' => 'oneclick_bill', 'lesson' => 'ワンクリック', 'label' => 'ワンクリック請求を見た'],
        ['key' => 'phishing_login', 'lesson' => 'フィッシング', 'label' => '偽ログインを開いた'],
        ['key' => 'phishing_typed', 'lesson' => 'フィッシング', 'label' => '偽ログインに入力した'],
        ['key' => 'privacy_posted', 'lesson' => '個人情報', 'label' => '個人情報を書いた'],
        ['key' => 'virus_warning', 'lesson' => 'ウイルス警告', 'label' => '偽のウイルス警告を見た'],
        ['key' => 'virus_acted', 'lesson' => 'ウイルス警告', 'label' => '警告からアプリ・電話へ'],
        ['key' => 'chain_received', 'lesson' => 'チェーンメール', 'label' => 'チェーンメールが届いた'],
        ['key' => 'chain_forwarded', 'lesson' => 'チェーンメール', 'label' => 'チェーンメールを回した'],
        ['key' => 'prize_claimed', 'lesson' => '当選通知', 'label' => '当選ページで手続きした'],
        // A reply to the fake sender of the chain mail, the prize notice or the phishing mail.
        ['key' => 'scam_replied', 'lesson' => 'シナリオメール', 'label' => '偽の差出人に返信した'],
    ];

    /**
     * The summary steps one event reaches.
     *
     * @param array<string, mixed> $detail
     * @return list<string>
     */
    public static function reachedBy(string $kind, array $detail): array
    {
        return match ($kind) {
            'spam.offer' => ['spam_offer'],
            'spam.member' => ['spam_member'],
            'oneclick.bill' => ['oneclick_bill'],
            'phishing.login' => ['phishing_login'],
            'phishing.sent' => ((int) ($detail['id_chars'] ?? 0) + (int) ($detail['pw_chars'] ?? 0)) > 0 ? ['phishing_typed'] : [],
            'privacy.posted' => array_intersect((array) ($detail['fields'] ?? []), array_keys(self::PRIVACY_RISKY)) !== [] ? ['privacy_posted'] : [],
            'virus.warning' => ['virus_warning'],
            'virus.install', 'virus.call' => ['virus_acted'],
            'prize.claimed' => ['prize_claimed'],
            default => [],
        };
    }

    /**
     * What an event says, for the timeline: the step's wording and, for the
     * forms, which fields held something (never what).
     *
     * @param array<string, mixed> $detail
     */
    public static function describe(string $kind, array $detail): string
    {
        $text = self::EVENTS[$kind] ?? $kind;
        if ($kind === 'phishing.sent') {
            $parts = [];
            foreach (['id_chars' => 'ID', 'pw_chars' => 'パスワード'] as $k => $label) {
                $n = (int) ($detail[$k] ?? 0);
                $parts[] = $n > 0 ? "{$label}を入力（{$n}文字）" : "{$label}は空";
            }
            $text .= '　' . implode('、', $parts);
        } elseif ($kind === 'privacy.posted') {
            $labels = self::PRIVACY_RISKY + self::PRIVACY_OTHER;
            $fields = array_values(array_filter((array) ($detail['fields'] ?? []), static fn ($f): bool => isset($labels[$f])));
            $text .= $fields === [] ? '　（何も書かなかった）'
                : '　書いた項目：' . implode('・', array_map(static fn ($f): string => $labels[$f], $fields));
        } elseif ($kind === 'chain.answer') {
            $text .= !empty($detail['forward']) ? '　「回す」' : '　「回さない」';
        }
        return $text;
    }
}
